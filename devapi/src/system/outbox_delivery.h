#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

namespace krov::devapi {

class App;

// Publishes pending outbox events once a second on a thread of its own, taking the server's
// write lock for each pass like any write.
class OutboxDeliveryLoop {
 public:
  explicit OutboxDeliveryLoop(App& app);
  ~OutboxDeliveryLoop();
  OutboxDeliveryLoop(const OutboxDeliveryLoop&) = delete;
  OutboxDeliveryLoop& operator=(const OutboxDeliveryLoop&) = delete;

 private:
  void run();
  App& app_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace krov::devapi
