#include "service/periodic.hpp"

#include <cstdio>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "service/core.hpp"
#include "worker/blocking.hpp"

namespace tarv::server {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

// The next tick after `now` on the grid start + k * period: missed ticks
// are skipped, not made up.
Clock::time_point next_on_grid(Clock::time_point start, Clock::duration period,
                               Clock::time_point now) {
  const auto elapsed = now - start;
  return start + (elapsed / period + 1) * period;
}

struct ScanPass {
  std::size_t running = 0;
  bool failed = false;
};

// Ends the runtime's calls into a scan that is gone.
struct RecoveryWakeRegistration {
  std::shared_ptr<SessionRuntime> runtime;
  ~RecoveryWakeRegistration() { runtime->on_recovery_needed({}); }
};

}  // namespace

asio::awaitable<void> recovery_scan(std::shared_ptr<Core> core) {
  auto ex = co_await asio::this_coro::executor;
  // Passes run when something may have changed (the start, an ended
  // relay, a finished open) and, while some launch is neither attached nor
  // settled, on a 2 s grid; with every launch attached the scan sleeps.
  auto wake = std::make_shared<Signal>(ex);
  core->runtime->on_recovery_needed([ex, weak = std::weak_ptr<Signal>(wake)] {
    asio::post(ex, [weak] {
      if (auto w = weak.lock()) w->notify();
    });
  });
  const RecoveryWakeRegistration registration{core->runtime};
  const auto period = std::chrono::seconds(2);
  const auto start = Clock::now();
  bool first_scan = true;
  for (;;) {
    auto repo = core->repository;
    auto read = [repo] { return repo->recoverable_sessions(); };
    auto sessions = co_await run_blocking(core->blocking, read);
    std::string failure;
    bool retry = false;
    if (!sessions)
      failure = "service_task_failed";
    else if (!*sessions)
      failure = (*sessions).error().message();
    if (failure.empty()) {
      auto pass = std::make_shared<ScanPass>();
      auto changed = std::make_shared<Signal>(ex);
      for (const auto& session : **sessions) {
        // An attached relay needs nothing; a launch still starting belongs
        // to its open, whose end wakes the scan.
        if (session.phase == domain::LaunchPhase::Starting ||
            core->runtime->attached(session.launch_id))
          continue;
        retry = true;
        while (pass->running >= 2 && !pass->failed) co_await changed->wait();
        if (pass->failed) break;
        ++pass->running;
        asio::co_spawn(
            ex,
            [core, pass, changed, session, first_scan]() -> asio::awaitable<void> {
              auto runtime = core->runtime;
              auto job = [runtime, session, first_scan] {
                runtime->recover(session, first_scan);
                return true;
              };
              auto done = co_await run_blocking(core->blocking, job);
              if (!done) pass->failed = true;
              --pass->running;
              changed->notify();
            },
            asio::detached);
      }
      while (pass->running > 0) co_await changed->wait();
      if (pass->failed) {
        failure = "service_task_failed";
      } else {
        auto runtime = core->runtime;
        auto prune = [runtime] {
          runtime->prune_exited();
          return true;
        };
        co_await run_blocking(core->blocking, prune);
      }
    }
    if (!failure.empty())
      std::fprintf(stderr, "runtime recovery scan failed: %s\n", failure.c_str());
    if (first_scan) core->first_scan_done.open();
    first_scan = false;
    // A pass that re-attached what it found is checked once more, then
    // the scan waits for the next change.
    if (retry || !failure.empty())
      co_await wake->wait_until(next_on_grid(start, period, Clock::now()));
    else
      co_await wake->wait();
  }
}

namespace {

void pulse_job(Core& core, bool sweep, bool repair_hooks) {
  core.services.hooks->drain_inbox();
  for (auto& entry : core.take_reports()) {
    if (auto* title = std::get_if<std::string>(&entry.read))
      (void)core.repository->observe_terminal_title(entry.launch_id, std::move(*title),
                                                    entry.observed_at_ms);
    else
      (void)core.repository->observe_program(
          entry.launch_id, std::get<domain::ProgramReport>(entry.read), entry.observed_at_ms);
  }
  if (!sweep) return;
  auto report = core.repository->sweep_report(now_ms());
  if (!report || !repair_hooks) return;
  for (const auto& provider : report->providers) core.services.hooks->repair_if_drifted(provider);
}

}  // namespace

asio::awaitable<void> pulse(std::shared_ptr<Core> core, bool repair_hooks) {
  auto ex = co_await asio::this_coro::executor;
  asio::steady_timer timer(ex);
  const auto period = std::chrono::milliseconds(300);
  auto next = Clock::now();
  std::uint64_t counter = 0;
  for (;;) {
    const bool sweep = counter % 100 == 0 || now_ms() >= core->repository->sweep_due();
    ++counter;
    auto job = [core, sweep, repair_hooks] {
      pulse_job(*core, sweep, repair_hooks);
      return true;
    };
    co_await run_blocking(core->blocking, job);
    // Missed pulses come in a burst until the schedule has caught up.
    next += period;
    timer.expires_at(next);
    co_await timer.async_wait(asio::use_awaitable);
  }
}

}  // namespace tarv::server
