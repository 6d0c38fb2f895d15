#include "tarv/platform/main_loop.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <future>

namespace tarv::platform {

// Without an eventfd (the kernel refused one) the loop still turns once a
// second, so jobs are late but never lost.
MainLoop::MainLoop() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

MainLoop::~MainLoop() = default;

void MainLoop::signal() {
  if (!wake_fd_) return;
  const std::uint64_t one = 1;
  // A full counter already wakes the loop; nothing else can fail here.
  while (::write(wake_fd_.get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void MainLoop::drain_signal() {
  if (!wake_fd_) return;
  std::uint64_t count = 0;
  while (::read(wake_fd_.get(), &count, sizeof count) < 0 && errno == EINTR) {
  }
}

Result<void> MainLoop::enqueue(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return std::unexpected(Error("notification_loop_stopped"));
    if (jobs_.size() >= job_budget) return std::unexpected(Error("notification_loop_probe_budget"));
    jobs_.push_back(std::move(job));
  }
  signal();
  return {};
}

Result<void> MainLoop::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return std::unexpected(Error("notification_loop_stopped"));
    if (work_.size() >= work_budget) return std::unexpected(Error("notification_loop_busy"));
    work_.push_back(std::move(job));
  }
  signal();
  return {};
}

void MainLoop::wake() { signal(); }

void MainLoop::add_source(std::shared_ptr<PollSource> source) {
  if (source) sources_.push_back(std::move(source));
}

void MainLoop::remove_source(const PollSource* source) {
  std::erase_if(sources_, [&](const auto& s) { return s.get() == source; });
}

void MainLoop::run_ready() {
  std::deque<std::function<void()>> probes, work;
  {
    std::lock_guard lock(mutex_);
    probes.swap(jobs_);
    work.swap(work_);
  }
  for (auto& job : work) job();
  for (auto& job : probes) job();
  // A job may add or remove sources: serve a copy of the list.
  auto sources = sources_;
  for (auto& s : sources) s->dispatch();
}

void MainLoop::run_slice(std::chrono::milliseconds slice) {
  run_ready();
  std::vector<pollfd> fds;
  fds.push_back({wake_fd_.get(), POLLIN, 0});
  // Without the eventfd nothing can cut the sleep short: turn once a second.
  auto wait = wake_fd_ ? slice : std::min(slice, std::chrono::milliseconds(1000));
  for (auto& s : sources_) {
    fds.push_back({s->poll_fd(), s->poll_events(), 0});
    if (auto t = s->poll_timeout()) wait = std::clamp(*t, std::chrono::milliseconds(0), wait);
  }
  const int rc = ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
  if (rc > 0 && (fds[0].revents & POLLIN)) drain_signal();
  run_ready();
}

void MainLoop::stop() {
  std::deque<std::function<void()>> dropped, dropped_work;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    dropped.swap(jobs_);
    dropped_work.swap(work_);
  }
  sources_.clear();
}

Result<void> probe(MainLoop* loop, std::chrono::milliseconds limit) {
  if (!loop) return std::unexpected(Error("notification_loop_unavailable"));
  auto answer = std::make_shared<std::promise<void>>();
  auto answered = answer->get_future();
  if (auto r = loop->enqueue([answer] { answer->set_value(); }); !r) return r;
  answer.reset();
  if (answered.wait_for(limit) != std::future_status::ready)
    return std::unexpected(Error("notification_loop_timeout"));
  try {
    answered.get();
  } catch (const std::future_error&) {
    return std::unexpected(Error("notification_loop_stopped"));
  }
  return {};
}

}  // namespace tarv::platform
