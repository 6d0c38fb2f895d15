#pragma once
// What the server needs of the session runtime (launching holders, stopping
// launches, attaching to terminals, recovering after a restart). The
// runtime is built elsewhere (the holder runtime) and plugged into the core.
//
// Every member blocks and is called on the blocking pool, never on the
// worker thread.

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarv/domain/program_report.hpp"
#include "tarv/domain/session.hpp"
#include "tarv/json/value.hpp"
#include "tarv/protocol/facts.hpp"
#include "tarv/protocol/session_operations.hpp"
#include "tarv/server/error.hpp"
#include "tarv/server/live_relay.hpp"

namespace tarv::repository {
class Repository;
}

namespace tarv::server {

// A launch's terminal text for diagnosis, with the terminal's size.
struct TerminalText {
  std::string text;
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
};

// A program-status report or a terminal title read from a live terminal.
struct ProgramReportRead {
  std::string launch_id;
  std::variant<domain::ProgramReport, std::string> read;
  std::int64_t observed_at_ms = 0;
};

// The reports the live terminals read, waiting for the service's pulse to
// fold them into the store; the oldest go first when the queue is full.
class ProgramReports {
 public:
  static constexpr std::size_t limit = 4096;

  // A report into an empty queue calls the waker (outside the lock): the
  // pulse sleeps until there is something to fold.
  void push(ProgramReportRead report) {
    std::function<void()> wake;
    {
      std::lock_guard lock(mutex_);
      if (reports_.size() >= limit) reports_.pop_front();
      reports_.push_back(std::move(report));
      if (reports_.size() == 1) wake = wake_;
    }
    if (wake) wake();
  }
  std::deque<ProgramReportRead> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(reports_, {});
  }
  // An empty function stops the calls.
  void on_queued(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
  }

 private:
  std::mutex mutex_;
  std::deque<ProgramReportRead> reports_;
  std::function<void()> wake_;
};

// What a new holder is started with that the user's preferences and the
// desktop decide: the login shell that starts the program (none: the
// program is started itself) and its terminal's first display facts.
struct LaunchChoices {
  std::optional<std::string> login_shell;
  protocol::DisplayFacts facts;
};

class SessionRuntime {
 public:
  virtual ~SessionRuntime() = default;

  // "session.open", "session.restore", "session.restart": opens a launch under
  // the receipt of the ids in `payload`; the `Launched` value or an error.
  virtual Result<json::Value> open_operation(const protocol::OpenParams& params,
                                             const json::Value& payload,
                                             std::string_view method) = 0;
  // Stops a launch under its own receipt; the stop's result value.
  virtual Result<json::Value> stop(const protocol::StopParams& params) = 0;
  // The terminal text of an attached (or restorable) launch.
  virtual Result<TerminalText> terminal_text(std::string_view launch_id) = 0;
  // Re-attaches or settles one recoverable launch; reports nothing.
  virtual void recover(const domain::Session& session, bool first_scan) = 0;
  // Drops the state of launches whose holders have ended.
  virtual void prune_exited() = 0;
  // Whether the launch's relay to its holder is attached and running, so a
  // recovery pass has nothing to do for it. Never waits.
  virtual bool attached(std::string_view launch_id) {
    (void)launch_id;
    return false;
  }
  // The launch's relay when it is attached, running and holds the
  // holder's whole history, so a viewer can attach to it as it is; nothing
  // when it needs a restore, a re-attachment or its history fetched again
  // first (`live` does those). Never waits.
  virtual std::shared_ptr<LiveRelay> live_now(std::string_view launch_id) {
    (void)launch_id;
    return nullptr;
  }
  // `wake` is called, from any thread, whenever a recovery pass may find
  // work it could not find before: a relay ended or an open finished. An
  // empty function stops the calls; once it returns none is in progress.
  virtual void on_recovery_needed(std::function<void()> wake) { (void)wake; }
  // The launch's live relay, re-attaching a holder the service lost;
  // "launch_not_attached" when there is none.
  virtual Result<std::shared_ptr<LiveRelay>> live(std::string_view launch_id) {
    (void)launch_id;
    return fail("launch_not_attached");
  }
  // Whether the launch's runtime files may go, settling the launch's end
  // when it can be proven; the refusal when the launch may still run.
  virtual Result<void> check_cache_removal(std::string_view launch_id) {
    (void)launch_id;
    return fail("physical_execution_not_confirmed_exited");
  }
  // Deletes the runtime files of a launch the store has removed, once they
  // provably belong to it; the refusal or the failure that stopped it.
  virtual Result<void> purge_removed_launch(std::string_view launch_id) {
    (void)launch_id;
    return fail("cache_purge_requires_removed_launch");
  }
  // Ends the holders of this data directory that no relay is attached to
  // and no open is starting: holders whose files could not be read, so no
  // stop can reach them through their socket. Their process ids.
  virtual std::vector<pid_t> end_unattached_holders() { return {}; }
  // Where the live terminals put their program reports and titles.
  virtual void report_into(std::shared_ptr<ProgramReports> reports) { (void)reports; }
  // The desktop's theme changed: every live terminal whose colours differ
  // gets the theme's foreground and background (blocking; errors of one
  // terminal do not stop the others).
  virtual void show_theme(const protocol::DisplayFacts& colours) { (void)colours; }
  // Asked (on the blocking pool) once per holder start with the session's
  // executable. Without it holders start the program directly, in the
  // colours of the graphite theme.
  virtual void choose_launches_by(
      std::function<LaunchChoices(const std::string& executable)> choose) {
    (void)choose;
  }
};

}  // namespace tarv::server
