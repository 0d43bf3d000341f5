#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/clock.h"
#include "crypto/keyring.h"
#include "http/dispatcher.h"
#include "http/operations.h"
#include "realtime/hub.h"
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
  // Development password of the seeded accounts (KROV_DEVAPI_SEED_PASSWORD).
  std::string seedPassword = "KrovAdmin2026";
};

// Everything one running server holds. Handlers run one at a time under `mutex`.
class App {
 public:
  App(Settings settings, Clock::Source clockSource = {});
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const Settings& settings() const { return settings_; }
  // The store file inside the data directory.
  const std::string& storePath() const { return storePath_; }
  Clock& clock() { return clock_; }
  Database& db() { return db_; }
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
  std::mutex mutex_;
  OperationTable operations_;
  std::unique_ptr<Keyring> keyring_;
  RealtimeHub hub_;
  std::unique_ptr<Dispatcher> dispatcher_;
  std::uint16_t realtimePort_;
};

}  // namespace krov::devapi
