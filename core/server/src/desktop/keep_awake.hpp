#pragma once
// Keep-awake: while the user's preference is on and an agent works (and for
// a minute after the last work was seen), the service holds an idle and
// sleep inhibitor of the login manager. The hold is a "systemd-inhibit"
// child whose own child ends with the service, so no hold outlives it;
// without systemd-inhibit, or once its hold was refused, nothing is held.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "tarv/domain/session.hpp"
#include "tarv/platform/detached.hpp"

namespace tarv::server {

class Core;

// Starting or running, with an agent whose turn was submitted or runs.
bool is_busy(const domain::Session& session);

class KeepAwake {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds linger{60};

  // `inhibitor`: the systemd-inhibit program, none to hold nothing.
  // `service_pid`: the process the hold ends with.
  KeepAwake(std::optional<std::filesystem::path> inhibitor, pid_t service_pid);
  KeepAwake(const KeepAwake&) = delete;
  KeepAwake& operator=(const KeepAwake&) = delete;
  ~KeepAwake();

  // A hold that ends by itself this soon after its start was refused:
  // systemd-inhibit is there but no login manager answers on the system
  // bus (a container, a bare session), and every later start would fail
  // the same way.
  static constexpr std::chrono::seconds refused_within{30};

  // One tick: whether the preference is on and whether a busy session was
  // seen now. Starts, keeps or releases the hold; a start that could not
  // run the program is tried again at the next tick, a refused hold never.
  void tick(bool keep_awake, bool busy, Clock::time_point now);
  [[nodiscard]] bool holding();
  // Whether a hold was refused; no hold is started again.
  [[nodiscard]] bool refused() const { return refused_; }
  // Nothing held and no busy session within the linger: until a session
  // gets busy, another tick changes nothing, whatever the preference.
  [[nodiscard]] bool settled(Clock::time_point now);
  // The command line of the hold, for the record.
  [[nodiscard]] std::vector<std::string> hold_arguments() const;

 private:
  void start(Clock::time_point now);
  void release();
  // Whether the hold still runs, seen at `now`; a hold that ended is
  // dropped, and marks the keeper refused when it ended soon after its start.
  bool reap(Clock::time_point now);

  std::optional<std::filesystem::path> inhibitor_;
  pid_t service_pid_;
  std::optional<Clock::time_point> last_busy_;
  std::optional<platform::DetachedChild> hold_;
  Clock::time_point started_at_{};
  bool refused_ = false;
};

// "systemd-inhibit" on the PATH, if there is one.
std::optional<std::filesystem::path> find_inhibitor();

// The task: ticks at once, then every 5 s while a session is busy, the
// hold is kept or lingers; once settled, it sleeps until the store changes
// (with a slow safety tick). Runs until its task is cancelled.
boost::asio::awaitable<void> keep_awake_loop(std::shared_ptr<Core> core);

}  // namespace tarv::server
