#pragma once
// The holder's one thread: a poll loop over its listening socket, each
// connection's socket (reads; writes while output is queued), the PTY
// master (reads while the controller has room; writes while input is
// queued), the program's pidfd, and the deadlines (checkpoint, handshakes,
// stalled links, a stop's escalation). A keystroke goes from the
// connection's read straight into the PTY, the program's output from the
// PTY read straight to the link; nothing waits for another thread.

#include <poll.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tarv/holder/checkpoints.hpp"
#include "tarv/holder/connection.hpp"
#include "tarv/holder/pty.hpp"
#include "tarv/holder/run.hpp"
#include "tarv/holder/state.hpp"

namespace tarv::holder {

// What the loop serves; every descriptor stays the caller's.
struct Served {
  const Spec& spec;
  const RunOptions& options;
  int listener = -1;
  int master = -1;  // non-blocking
  UnixControl& control;
  std::uint32_t pid = 0;
  // The program's pidfd (readable once it ended), or -1: then `try_wait`
  // is asked on a short tick instead.
  int program_end = -1;
  // Reaps the program if it has ended: its exit code, or the wait error.
  std::function<std::optional<Result<std::int32_t>>()> try_wait;
  EndHolder end_holder;
};

class ServeLoop {
 public:
  using Clock = std::chrono::steady_clock;

  ServeLoop(Served served, State& state);

  // Serves until the program has ended and its output closed, and a
  // controller attached at least once (or none came within the linger).
  Status serve();
  // Sends the exit notice to the controller, if any, and the exit close to
  // every direct viewer behind its last output. Waits at most `limit` for
  // the controller's to leave, and for each viewer's while the viewer
  // keeps moving (its socket takes bytes or it grants credit at least
  // once every `direct::stuck_limit`).
  void send_exit_notice(std::chrono::milliseconds limit);

 private:
  ConnectionContext context();
  bool may_read_output();
  Link* controller();
  void program_ended(Result<std::int32_t> code);
  void read_output(Clock::time_point now);
  void accept_links(Clock::time_point now);
  // Ends a link on a false or failed step.
  void settle(Link& link, const Result<bool>& step);
  void flush_links(Clock::time_point now);
  // The direct viewers' events of this turn, from `fds[first]` on.
  void serve_direct(const std::vector<pollfd>& fds, std::size_t first, Clock::time_point now);
  // Asks the service to judge a direct viewer whose keystroke met held
  // input: each viewer that owes an ask, once.
  void ask_for_held_input();
  void ask_for_input(std::uint64_t viewer);
  void check_deadlines(Clock::time_point now);
  void drop_closed();

  Served served_;
  State& state_;
  CheckpointSchedule checkpoints_;
  std::vector<std::unique_ptr<Link>> links_;
  // The controller's queue has had no room for a read since then.
  std::optional<Clock::time_point> stalled_since_;
  std::uint64_t stalled_id_ = 0;
  int program_end_ = -1;
  bool master_hung_up_ = false;
  // Reads of output since the heap was last trimmed.
  std::uint64_t output_at_trim_ = 0;  // `State::output_bytes` at the last trim
  // Direct viewers in this turn's poll.
  std::size_t direct_polled_ = 0;
};

}  // namespace tarv::holder
