#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/clock.h"
#include "crypto/keyring.h"
#include "http/dispatcher.h"
#include "http/operations.h"
#include "realtime/hub.h"
#include "store/read_pool.h"
#include "store/sqlite.h"

namespace krov::devapi {

struct Settings {
  std::string listenHost = "127.0.0.1";
  std::uint16_t listenPort = 10337;
  std::string realtimeHost = "127.0.0.1";
  std::uint16_t realtimePort = 10338;
  std::string dataDir;
  std::string seed = "demo";  // demo | minimal
  bool reset = false;
  bool testControl = false;
  // Threads that serve requests (--workers; default: the hardware threads).
  int workers = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  // Development password of the seeded accounts (KROV_DEVAPI_SEED_PASSWORD).
  std::string seedPassword = "KrovAdmin2026";
};

// Everything one running server holds. Writes run one at a time under `mutex` on the one
// writing connection; reads run side by side on connections of the read pool.
class App {
 public:
  App(Settings settings, Clock::Source clockSource = {});
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const Settings& settings() const { return settings_; }
  // The store file inside the data directory.
  const std::string& storePath() const { return storePath_; }
  Clock& clock() { return clock_; }
  // The writing connection: only under `mutex` (handlers use Context::db()).
  Database& db() { return db_; }
  ReadPool& reads() { return reads_; }
  std::mutex& mutex() { return mutex_; }
  const OperationTable& operations() const { return operations_; }
  Keyring& keyring() { return *keyring_; }
  RealtimeHub& hub() { return hub_; }
  Dispatcher& dispatcher() { return *dispatcher_; }
  std::string websocketUrl() const;
  // Actual ports once listening (tests pass port 0).
  void setRealtimePort(std::uint16_t port) { realtimePort_ = port; }

 private:
  Settings settings_;
  std::string storePath_;
  Clock clock_;
  Database db_;
  ReadPool reads_;
  std::mutex mutex_;
  OperationTable operations_;
  std::unique_ptr<Keyring> keyring_;
  RealtimeHub hub_;
  std::unique_ptr<Dispatcher> dispatcher_;
  std::uint16_t realtimePort_;
};

}  // namespace krov::devapi
