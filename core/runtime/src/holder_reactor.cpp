// The reactor's thread: epoll over the holder links and an eventfd that
// wakes it for new jobs or a stop.

#include "holder_reactor.hpp"

#include <malloc.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarv::runtime {

namespace {

// The eventfd's id in the epoll set; links count from 1.
constexpr std::uint64_t wake_id = 0;

}  // namespace

HolderReactor::HolderReactor()
    : epoll_(::epoll_create1(EPOLL_CLOEXEC)), wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!epoll_ || !wake_fd_) {
    std::fprintf(stderr, "holder reactor unavailable: %s\n", std::strerror(errno));
    return;
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = wake_id;
  if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, wake_fd_.get(), &ev) != 0) {
    std::fprintf(stderr, "holder reactor unavailable: %s\n", std::strerror(errno));
    epoll_.reset();
    return;
  }
  std::lock_guard lock(mutex_);
  thread_ = std::thread([this] { run(); });
  id_ = thread_.get_id();
}

HolderReactor::~HolderReactor() { stop(); }

void HolderReactor::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake();
  if (thread_.joinable() && !on_reactor()) thread_.join();
}

void HolderReactor::wake() {
  if (!wake_fd_) return;
  const std::uint64_t one = 1;
  // A full counter already wakes the thread.
  (void)!::write(wake_fd_.get(), &one, sizeof one);
}

void HolderReactor::add(std::shared_ptr<ReactorLink> link) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_ && thread_.joinable()) {
      const std::uint64_t id = ++next_order_;
      epoll_event ev{};
      ev.events = EPOLLIN | EPOLLRDHUP;
      ev.data.u64 = id;
      if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, link->fd(), &ev) == 0) {
        links_.emplace(id, std::move(link));
        return;
      }
      std::fprintf(stderr, "holder reactor cannot watch a link: %s\n", std::strerror(errno));
    }
  }
  // Nothing will read it: the link ends as a lost relay, which recovery
  // attaches again.
  link->finish();
}

void HolderReactor::post(std::function<void()> job, Clock::time_point when) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || !thread_.joinable()) return;
    jobs_.push_back(Timed{when, ++next_order_, std::move(job)});
  }
  wake();
}

void HolderReactor::resume_held() {
  post([this] {
    // A copy: `watch` changes the set.
    const std::set<std::uint64_t> held = held_;
    for (const std::uint64_t id : held) {
      std::shared_ptr<ReactorLink> link;
      {
        std::lock_guard lock(mutex_);
        if (auto it = links_.find(id); it != links_.end()) link = it->second;
      }
      if (link) watch(id, *link);
    }
  });
}

void HolderReactor::watch(std::uint64_t id, const ReactorLink& link) {
  const bool hold = link.held();
  if (hold == held_.contains(id)) return;
  // A held link is still told of its peer's hang-up, and then read to its
  // end whatever holds it.
  epoll_event ev{};
  ev.events = hold ? EPOLLRDHUP : EPOLLIN | EPOLLRDHUP;
  ev.data.u64 = id;
  if (::epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, link.fd(), &ev) != 0) {
    std::fprintf(stderr, "holder reactor cannot change a link's watch: %s\n", std::strerror(errno));
    return;
  }
  if (hold)
    held_.insert(id);
  else
    held_.erase(id);
}

bool HolderReactor::wait_finished(const ReactorLink* link, Clock::time_point deadline) {
  if (on_reactor()) return false;
  std::unique_lock lock(mutex_);
  return finished_.wait_until(lock, deadline, [&] {
    return std::none_of(links_.begin(), links_.end(),
                        [&](const auto& entry) { return entry.second.get() == link; });
  });
}

std::vector<std::function<void()>> HolderReactor::due_jobs(int& timeout_ms) {
  std::vector<std::function<void()>> due;
  timeout_ms = -1;
  const auto now = Clock::now();
  std::sort(jobs_.begin(), jobs_.end(), [](const Timed& a, const Timed& b) {
    return a.when != b.when ? a.when < b.when : a.order < b.order;
  });
  auto it = jobs_.begin();
  for (; it != jobs_.end() && it->when <= now; ++it) due.push_back(std::move(it->job));
  jobs_.erase(jobs_.begin(), it);
  if (!jobs_.empty()) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(jobs_.front().when - now).count();
    timeout_ms = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
  }
  return due;
}

void HolderReactor::trim_when_quiet(int& timeout_ms) {
  const auto now = Clock::now();
  if (trim_.take(now)) {
    std::vector<std::shared_ptr<ReactorLink>> links;
    {
      std::lock_guard lock(mutex_);
      for (const auto& entry : links_) links.push_back(entry.second);
    }
    // Outside the lock: a link takes its relay's.
    for (const auto& link : links) link->quiet();
    ::malloc_trim(0);
    return;
  }
  const auto at = trim_.due();
  if (!at) return;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*at - now).count();
  const int ms = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
  timeout_ms = timeout_ms < 0 ? ms : std::min(timeout_ms, ms);
}

void HolderReactor::settle(const std::shared_ptr<ReactorLink>& link) {
  ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, link->fd(), nullptr);
  link->finish();
  {
    std::lock_guard lock(mutex_);
    std::erase_if(links_, [&](const auto& entry) {
      if (entry.second != link) return false;
      held_.erase(entry.first);
      return true;
    });
  }
  finished_.notify_all();
}

void HolderReactor::run() {
  {
    // Started: the constructor has set the id by the time this lock is had.
    std::lock_guard lock(mutex_);
  }
  constexpr int max_events = 64;
  epoll_event events[max_events];
  for (;;) {
    int timeout_ms = -1;
    std::vector<std::function<void()>> due;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      due = due_jobs(timeout_ms);
    }
    for (auto& job : due) job();
    if (!due.empty()) continue;  // a job may have posted another that is due now
    trim_when_quiet(timeout_ms);
    const int n = ::epoll_wait(epoll_.get(), events, max_events, timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::fprintf(stderr, "holder reactor wait failed: %s\n", std::strerror(errno));
      break;
    }
    for (int i = 0; i < n; ++i) {
      const std::uint64_t id = events[i].data.u64;
      if (id == wake_id) {
        std::uint64_t count = 0;
        (void)!::read(wake_fd_.get(), &count, sizeof count);
        continue;
      }
      std::shared_ptr<ReactorLink> link;
      {
        std::lock_guard lock(mutex_);
        if (auto it = links_.find(id); it != links_.end()) link = it->second;
      }
      if (!link) continue;
      trim_.read(Clock::now());
      if (link->readable())
        watch(id, *link);
      else
        settle(link);
    }
  }
  // Stopping (or a broken epoll set): every link still served is settled
  // here, as its own reader settled it when its stream ended.
  std::map<std::uint64_t, std::shared_ptr<ReactorLink>> left;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    left = links_;
    jobs_.clear();
  }
  for (auto& [id, link] : left) settle(link);
}

}  // namespace tarv::runtime
