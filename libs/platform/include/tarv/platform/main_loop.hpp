#pragma once
// The main thread's run loop of serve mode: a queue of jobs that other
// threads hand to the main thread, which wakes at least once a second (or at
// once when signalled) to run them and to look for the worker's result.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "tarv/platform/error.hpp"

namespace tarv::platform {

class MainLoop {
 public:
  // Jobs waiting at once before enqueue refuses ("notification_loop_probe_budget").
  static constexpr std::size_t job_budget = 16;

  // Queues a job for the main thread and wakes it; "notification_loop_stopped"
  // once the loop is stopped. A job still queued at stop is dropped unrun.
  Result<void> enqueue(std::function<void()> job);

  // Wakes the main thread without a job.
  void wake();

  // Runs queued jobs, then waits until woken or `slice` passes.
  void run_slice(std::chrono::milliseconds slice);

  // Drops the queued jobs and refuses new ones.
  void stop();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stopped_ = false;
  bool woken_ = false;
};

}  // namespace tarv::platform
