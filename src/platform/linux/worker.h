#pragma once

// Runs blocking work on GLib's worker threads and hands the result back on the main loop.

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <utility>

namespace krov::platform {

template <typename Result>
void runOnWorker(std::function<Result()> work, std::function<void(Result)> done) {
  struct Job {
    std::function<Result()> work;
    std::function<void(Result)> done;
    std::unique_ptr<Result> result;
  };
  auto job = std::make_unique<Job>(Job{std::move(work), std::move(done), nullptr});
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* res, gpointer) {
        auto* j = static_cast<Job*>(g_task_get_task_data(G_TASK(res)));
        if (j->result) {
          j->done(std::move(*j->result));
        }
      },
      nullptr);
  // The task owns the job from here on and frees it with the task.
  g_task_set_task_data(task, job.release(), [](gpointer p) { delete static_cast<Job*>(p); });
  g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* j = static_cast<Job*>(data);
    j->result = std::make_unique<Result>(j->work());
    g_task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

}  // namespace krov::platform
