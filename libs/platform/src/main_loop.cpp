#include "tarv/platform/main_loop.hpp"

namespace tarv::platform {

Result<void> MainLoop::enqueue(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return std::unexpected(Error("notification_loop_stopped"));
    if (jobs_.size() >= job_budget) return std::unexpected(Error("notification_loop_probe_budget"));
    jobs_.push_back(std::move(job));
    woken_ = true;
  }
  cv_.notify_one();
  return {};
}

void MainLoop::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  cv_.notify_one();
}

void MainLoop::run_slice(std::chrono::milliseconds slice) {
  std::deque<std::function<void()>> ready;
  {
    std::unique_lock lock(mutex_);
    if (!woken_) cv_.wait_for(lock, slice, [&] { return woken_; });
    woken_ = false;
    ready.swap(jobs_);
  }
  for (auto& job : ready) job();
}

void MainLoop::stop() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    dropped.swap(jobs_);
  }
  cv_.notify_all();
}

}  // namespace tarv::platform
