#pragma once
// Work a request queues to run after its reply (background validation of uploads).
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace krov::devapi {

// One worker thread that runs each job once its delay has passed, in due order. A job that
// throws is logged and dropped. Jobs still waiting when the runner is destroyed never run.
class DeferredJobs {
 public:
  using Job = std::function<void()>;
  DeferredJobs();
  ~DeferredJobs();
  DeferredJobs(const DeferredJobs&) = delete;
  DeferredJobs& operator=(const DeferredJobs&) = delete;

  void after(std::chrono::milliseconds delay, Job job);

 private:
  void run(std::stop_token stop);
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::multimap<std::chrono::steady_clock::time_point, Job> due_;
  std::jthread worker_;
};

}  // namespace krov::devapi
