#include "core/deferred_jobs.h"

#include <iostream>

namespace krov::devapi {

// The worker thread starts at construction and runs until stop is requested.
DeferredJobs::DeferredJobs() : worker_([this](std::stop_token stop) { run(stop); }) {}

// The destructor requests stop and wakes the worker. The jthread then joins as the members are
// destroyed, and any jobs still queued are dropped.
DeferredJobs::~DeferredJobs() {
  worker_.request_stop();
  wake_.notify_all();
}

void DeferredJobs::after(std::chrono::milliseconds delay, Job job) {
  {
    std::lock_guard guard(mutex_);
    due_.emplace(std::chrono::steady_clock::now() + delay, std::move(job));
  }
  wake_.notify_all();
}

void DeferredJobs::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (due_.empty()) {
      wake_.wait(lock, stop, [this] { return !due_.empty(); });
      continue;
    }
    const auto next = due_.begin()->first;
    if (std::chrono::steady_clock::now() < next) {
      // The wait ends early only when a newly added job is due before next, or when stop is
      // requested.
      wake_.wait_until(lock, stop, next,
                       [this, next] { return !due_.empty() && due_.begin()->first < next; });
      continue;
    }
    auto job = std::move(due_.begin()->second);
    due_.erase(due_.begin());
    // The lock is released while the job runs. This lets after queue more work meanwhile,
    // including from inside the job.
    lock.unlock();
    try {
      job();
    } catch (const std::exception& e) {
      std::cerr << "devapi: deferred job failed: " << e.what() << "\n";
    }
    lock.lock();
  }
}

}  // namespace krov::devapi
