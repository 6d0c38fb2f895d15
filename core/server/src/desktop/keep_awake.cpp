#include "desktop/keep_awake.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "service/core.hpp"
#include "tarv/phone/settings_store.hpp"
#include "worker/blocking.hpp"
#include "worker/signal.hpp"

namespace tarv::server {
namespace fs = std::filesystem;

bool is_busy(const domain::Session& s) {
  const bool live =
      s.phase == domain::LaunchPhase::Starting || s.phase == domain::LaunchPhase::Running;
  return live && (s.agent_state == domain::AgentState::Submitted ||
                  s.agent_state == domain::AgentState::Running);
}

KeepAwake::KeepAwake(std::optional<fs::path> inhibitor, pid_t service_pid)
    : inhibitor_(std::move(inhibitor)), service_pid_(service_pid) {}

KeepAwake::~KeepAwake() { release(); }

std::vector<std::string> KeepAwake::hold_arguments() const {
  // tail ends within a second of the service's end, and systemd-inhibit
  // with it, releasing the lock even when the service was killed.
  return {"--what=idle:sleep",
          "--mode=block",
          "--who=TARV-vezu",
          "--why=智能体正在工作",
          "tail",
          "--pid=" + std::to_string(service_pid_),
          "-f",
          "/dev/null"};
}

void KeepAwake::tick(bool keep_awake, bool busy, Clock::time_point now) {
  if (busy) last_busy_ = now;
  const bool recent = last_busy_ && now - *last_busy_ < linger;
  if (keep_awake && (busy || recent))
    start(now);
  else
    release();
}

bool KeepAwake::holding() { return reap(Clock::now()); }

bool KeepAwake::reap(Clock::time_point now) {
  if (!hold_) return false;
  if (!hold_->try_wait()) return true;
  // The hold ended by itself (killed, or refused by the login manager).
  // A hold that lasted is started again by the next tick that wants one;
  // one that ended at once would only end at once again, every tick.
  hold_.reset();
  if (now - started_at_ < refused_within && !refused_) {
    refused_ = true;
    std::fprintf(stderr,
                 "keep-awake: systemd-inhibit ended at once (no login manager on the system "
                 "bus?); not tried again\n");
  }
  return false;
}

bool KeepAwake::settled(Clock::time_point now) {
  return !reap(now) && !(last_busy_ && now - *last_busy_ < linger);
}

void KeepAwake::start(Clock::time_point now) {
  // Reaped first: the hold that just ended may be the one that was refused.
  if (!inhibitor_ || reap(now) || refused_) return;
  platform::Command command{*inhibitor_, hold_arguments(), std::nullopt, std::nullopt};
  auto child = platform::start(command, STDERR_FILENO);
  if (!child) return;
  hold_.emplace(std::move(*child));
  started_at_ = now;
}

void KeepAwake::release() {
  if (!hold_) return;
  // The hold runs in a session of its own: the whole group goes.
  const pid_t group = hold_->pid();
  ::kill(-group, SIGTERM);
  for (int i = 0; i < 50 && !hold_->try_wait(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!hold_->try_wait()) ::kill(-group, SIGKILL);
  // An unreaped child is reaped on a thread of its own when dropped.
  hold_.reset();
}

std::optional<fs::path> find_inhibitor() {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest(path);
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty() || dir.front() != '/') continue;
    const fs::path candidate = fs::path(dir) / "systemd-inhibit";
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

namespace asio = boost::asio;

namespace {

// Ends the store's calls into a loop that is gone.
struct ChangeWake {
  std::optional<repository::ChangeReceiver> changes;
  ~ChangeWake() {
    if (changes) changes->set_notifier({});
  }
};

}  // namespace

asio::awaitable<void> keep_awake_loop(std::shared_ptr<Core> core) {
  auto ex = co_await asio::this_coro::executor;
  asio::steady_timer timer(ex);
  auto state = std::make_shared<KeepAwake>(find_inhibitor(), ::getpid());
  // A settled keeper waits for the store to change: only a session getting
  // busy can make the next tick do anything.
  auto changed = std::make_shared<Signal>(ex);
  ChangeWake wake;
  if (auto subscribed = core->repository->subscribe()) {
    wake.changes.emplace(std::move(subscribed->second));
    wake.changes->set_notifier([ex, weak = std::weak_ptr<Signal>(changed)] {
      asio::post(ex, [weak] {
        if (auto w = weak.lock()) w->notify();
      });
    });
  }
  const auto safety = std::chrono::seconds(60);
  // Whether a session is busy changes only with the store: the sessions
  // are read again only after its revision moved on.
  struct Seen {
    std::optional<std::uint64_t> revision;
    bool busy = false;
  };
  auto seen = std::make_shared<Seen>();
  const auto period = std::chrono::seconds(5);
  auto next = KeepAwake::Clock::now();
  for (;;) {
    auto job = [core, state, seen] {
      auto revision = core->repository->revision();
      if (!revision || revision != seen->revision) {
        bool busy = false;
        // A read error counts as no busy session.
        auto live = core->repository->live_sessions();
        if (live)
          for (const auto& s : *live) busy = busy || is_busy(s);
        seen->busy = busy;
        seen->revision.reset();
        if (revision && live) seen->revision = *revision;
      }
      const bool wanted = core->services.settings && core->services.settings->get().keep_awake;
      state->tick(wanted, seen->busy, KeepAwake::Clock::now());
      return true;
    };
    co_await run_blocking(core->blocking, job);
    if (wake.changes)
      while (wake.changes->try_receive()) {
      }
    next += period;
    const auto now = KeepAwake::Clock::now();
    if (next < now) next = now + period;
    if (wake.changes && state->settled(now)) {
      // Every commit is broadcast, so a keeper that read the store sleeps
      // until the next one; only a failed read is tried again on its own.
      if (seen->revision)
        co_await changed->wait();
      else
        co_await changed->wait_until(now + safety);
      next = KeepAwake::Clock::now();
      continue;
    }
    timer.expires_at(next);
    co_await timer.async_wait(asio::use_awaitable);
  }
}

}  // namespace tarv::server
