#include "service/periodic.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "service/core.hpp"
#include "service/inbox_watch.hpp"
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
              // In the restore lane, shared with the re-attachments viewers
              // need: at most two run at once in the whole service.
              auto done = co_await run_blocking(core->restore_work(), job);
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

// With nothing to do the pulse sleeps: the inbox watch, a queued report and
// an earlier sweep deadline wake it. The slow pass catches anything whose
// wake-up went missing; the quick one follows a pass that left work behind.
// Once a sweep found no hot agent session and none is due, time alone can
// settle nothing: the pulse then sleeps until one of those wake-ups or a
// change of the store, with no slow pass at all.
constexpr auto safety_period = std::chrono::seconds(30);
constexpr auto retry_period = std::chrono::milliseconds(300);
constexpr auto sweep_period = std::chrono::seconds(30);

struct PulsePass {
  bool more = false;   // events are left for another pass soon
  bool quiet = false;  // a sweep ran and found no hot agent session
};

PulsePass pulse_job(Core& core, bool sweep, bool repair_hooks) {
  PulsePass pass;
  const bool more = core.services.hooks->drain_inbox();
  pass.more = more;
  for (auto& entry : core.take_reports()) {
    if (auto* title = std::get_if<std::string>(&entry.read))
      (void)core.repository->observe_terminal_title(entry.launch_id, std::move(*title),
                                                    entry.observed_at_ms);
    else
      (void)core.repository->observe_program(
          entry.launch_id, std::get<domain::ProgramReport>(entry.read), entry.observed_at_ms);
  }
  if (!sweep) return pass;
  auto report = core.repository->sweep_report(now_ms());
  if (!report) return pass;
  pass.quiet = report->hot == 0;
  if (!repair_hooks) return pass;
  for (const auto& provider : report->providers) core.services.hooks->repair_if_drifted(provider);
  return pass;
}

// The pulse's view of the store's change broadcast while it sleeps quiet:
// only then does a change wake it, so a busy store costs the pulse nothing.
struct QuietWake {
  std::shared_ptr<std::atomic<bool>> quiet = std::make_shared<std::atomic<bool>>(false);
  std::optional<repository::ChangeReceiver> changes;

  QuietWake(repository::Repository& repository, const std::function<void()>& poke) {
    auto subscribed = repository.subscribe();
    if (!subscribed) return;
    changes.emplace(std::move(subscribed->second));
    changes->set_notifier([quiet = quiet, poke] {
      if (quiet->load(std::memory_order_acquire)) poke();
    });
  }
  QuietWake(const QuietWake&) = delete;
  QuietWake& operator=(const QuietWake&) = delete;
  ~QuietWake() {
    if (changes) changes->set_notifier({});
  }

  // True when a change arrived since the last call.
  bool changed() {
    bool any = false;
    if (changes)
      while (changes->try_receive()) any = true;
    return any;
  }
};

// Ends the report queue's and the store's calls into a pulse that is gone.
struct PulseWakeRegistration {
  std::shared_ptr<Core> core;
  PulseWakeRegistration(std::shared_ptr<Core> c, const std::function<void()>& wake)
      : core(std::move(c)) {
    core->on_report_queued(wake);
    core->repository->on_sweep_due_lowered(wake);
  }
  PulseWakeRegistration(const PulseWakeRegistration&) = delete;
  PulseWakeRegistration& operator=(const PulseWakeRegistration&) = delete;
  ~PulseWakeRegistration() {
    core->on_report_queued({});
    core->repository->on_sweep_due_lowered({});
  }
};

// When the sweep deadline (wall-clock milliseconds) falls, on the steady
// clock; never sooner than the quick pass, so a deadline a sweep could not
// move does not spin the pulse.
Clock::time_point sweep_deadline(std::int64_t due_ms, Clock::time_point now) {
  const std::int64_t left = due_ms - now_ms();
  const auto left_ms = std::chrono::milliseconds(
      std::clamp<std::int64_t>(left, 0, std::chrono::milliseconds(sweep_period).count()));
  return now + std::max<Clock::duration>(left_ms, retry_period);
}

}  // namespace

asio::awaitable<void> pulse(std::shared_ptr<Core> core, bool repair_hooks) {
  auto ex = co_await asio::this_coro::executor;
  auto wake = std::make_shared<Signal>(ex);
  const std::function<void()> poke = [ex, weak = std::weak_ptr<Signal>(wake)] {
    asio::post(ex, [weak] {
      if (auto w = weak.lock()) w->notify();
    });
  };
  const PulseWakeRegistration registration(core, poke);
  InboxWatch inbox(core->data_dir, poke);
  // Without the watch the inbox is only seen by looking, as often as before.
  const Clock::duration idle_period =
      inbox.watching() ? Clock::duration(safety_period) : Clock::duration(retry_period);
  QuietWake quiet_wake(*core->repository, poke);
  bool quiet = false;
  auto next_sweep = Clock::now();
  for (;;) {
    inbox.refresh();
    // What changed before this pass is seen by it.
    quiet_wake.quiet->store(false, std::memory_order_release);
    (void)quiet_wake.changed();
    const bool changed_while_quiet = quiet;
    const bool sweep = Clock::now() >= next_sweep || now_ms() >= core->repository->sweep_due() ||
                       changed_while_quiet;
    if (sweep) next_sweep = Clock::now() + sweep_period;
    auto job = [core, sweep, repair_hooks] { return pulse_job(*core, sweep, repair_hooks); };
    const auto pass = co_await run_blocking(core->blocking, job);
    if (pass && sweep) quiet = pass->quiet;
    if (!pass) quiet = false;
    const auto now = Clock::now();
    const auto due = core->repository->sweep_due();
    if (quiet && !pass->more && inbox.watching() && quiet_wake.changes &&
        due == std::numeric_limits<std::int64_t>::max()) {
      quiet_wake.quiet->store(true, std::memory_order_release);
      // A change that committed while the pass ran is looked at now.
      if (!quiet_wake.changed()) {
        co_await wake->wait();
        continue;
      }
      quiet_wake.quiet->store(false, std::memory_order_release);
    }
    auto deadline = std::min(now + idle_period, next_sweep);
    if (!pass || pass->more) deadline = std::min(deadline, now + retry_period);
    deadline = std::min(deadline, sweep_deadline(due, now));
    co_await wake->wait_until(deadline);
  }
}

}  // namespace tarv::server
