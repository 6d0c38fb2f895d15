#pragma once
// The viewers of a launch's relay: each has its own credit window, byte
// budget and ordered queue in front of its connection's bounded stream
// queue. Everything here is guarded by the relay's state mutex.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tarv/platform/unique_fd.hpp"
#include "tarv/protocol/frame.hpp"
#include "tarv/server/live_relay.hpp"
#include "tarv/terminal/program_records.hpp"

namespace tarv::runtime {

inline constexpr std::uint64_t initial_credit = 262'144;
// The most bytes a rebuilding viewer may have waiting, and the most a
// rebuild may hold: both count the same payload bytes.
inline constexpr std::uint64_t rebuild_budget = 16'777'216;
// The scrollback rows the model of a launch nobody watches keeps: enough
// for a viewer that comes back soon to need nothing from the holder.
inline constexpr std::uint64_t unwatched_history_lines = 200;
// A desktop viewer more than `pace_high` bytes behind the program holds
// the reading of the holder's stream (so the program waits for it, as it
// would for a slow terminal) until every viewer is back within
// `pace_low`. What waits beyond the viewer's credit is two credit windows
// at most: more only sits in this process (on a wall of printing panes,
// a megabyte a pane) for a viewer that takes one window at a time. The holder drops a link that
// takes none of its output for 2 s, so after each `hold_slice` the stream is read on for
// `trickle_bytes` before it is held again. A viewer that has had output
// in flight without granting credit for `stuck_limit` is truly behind: it
// is closed to re-attach from a snapshot.
inline constexpr std::uint64_t pace_high = 2 * initial_credit;
inline constexpr std::uint64_t pace_low = initial_credit;
inline constexpr std::chrono::milliseconds hold_slice{500};
inline constexpr std::uint64_t trickle_bytes = 262'144;
inline constexpr std::chrono::milliseconds stuck_limit{2000};
// How long the full model of a launch whose last viewer was closed to
// re-attach stays, waiting for that viewer to come back.
inline constexpr std::chrono::milliseconds resync_grace{10000};
// How long the full model stays after its last viewer, one on a direct
// path, left: that viewer's leaving can be the first sign of its holder's
// death (its direct path ends before the holder link is read to its end),
// and the screen kept for a killed holder comes from the full model.
inline constexpr std::chrono::milliseconds last_viewer_grace{3000};
inline constexpr std::string_view slow_viewer_reason =
    "resync_required: slow viewer exceeded byte budget";

struct Viewer {
  std::deque<protocol::Frame> queue;
  std::optional<std::string> close;
  std::shared_ptr<server::ViewerOut> out;
  std::uint64_t budget = 0;
  std::uint64_t credit = initial_credit;
  std::uint64_t in_flight = 0;
  std::uint64_t rebuild_left = 0;
  std::uint64_t queued = 0;
  // Rebuild bytes still at the front of `queue`: they do not count as
  // being behind the program.
  std::uint64_t lead = 0;
  // Since when the output in flight has waited for credit: when the
  // first of it was sent, or when credit last came.
  std::chrono::steady_clock::time_point waiting_since{};
  std::uint32_t channel = 0;
  bool observe = false;
  bool remote = false;
  // The viewer last said it holds the keyboard.
  bool focused = false;
  // Closed for its byte budget: it comes back for a fresh rebuild.
  bool resync = false;
  // A direct path: the viewer's name at the holder (0: none asked), the
  // desktop's end of the socket pair, which goes out with the marker
  // frame once the holder has said from where it sends the stream itself,
  // and the frames still ahead of that marker in `queue`. Once `direct`,
  // the holder's records (output, size, display facts, the exit) reach the
  // viewer from the holder alone.
  std::uint64_t direct_id = 0;
  std::shared_ptr<platform::UniqueFd> direct_end;
  std::size_t ahead_of_marker = 0;
  bool direct = false;
  // The viewer's fence came; and whether its keystrokes go straight to the
  // program at the holder (the service opened them and has not held them
  // since). Keys that meet held input are judged here first.
  bool direct_fenced = false;
  bool direct_open = false;

  // Output queued behind the rebuild and not yet handed over.
  std::uint64_t behind() const { return queued - std::min(queued, lead); }
  // Far behind with its output in flight unacknowledged for `stuck_limit`;
  // one whose output waits only for room on a busy connection is not.
  bool stuck(std::chrono::steady_clock::time_point now) const {
    return paces() && behind() > pace_low && in_flight > 0 && now - waiting_since >= stuck_limit;
  }
  // Whether the program waits for this viewer: a desktop's do; a phone on
  // a slow network must not slow the program down for everybody, so it
  // is closed at its byte budget instead.
  bool paces() const { return !remote; }

  // Queues a frame (data cut into 16 KiB frames) and flushes; false when
  // the viewer is finished (closed for its byte budget, or gone).
  bool append(std::uint8_t kind, std::string_view payload);
  // Hands the connection what credit and its stream queue allow; false
  // when the viewer is finished.
  bool flush();
};

using Size = std::pair<std::uint16_t, std::uint16_t>;  // cols, rows

struct Viewers {
  std::map<std::string, Viewer> viewers;
  std::optional<std::string> size_owner;
  std::optional<std::string> remote_owner;
  std::optional<Size> local_size;
  Size holder_size{0, 0};
  terminal::ProgramRecords records;
  // The last viewer to go was closed to re-attach: the model stays whole
  // for it a while.
  bool resync_pending = false;

  // Appends a frame to every viewer (or only to those that may act),
  // removing the ones that finish. A record of the holder's own stream
  // skips the viewers that get it from the holder.
  enum class To { all, interactive, relayed };
  void broadcast(std::uint8_t kind, std::string_view payload, To to = To::all);
  // Tells the acting viewers which kind of viewer owns the size.
  void notify_size_owner(bool remote);
  // Whether a local viewer that attaches may take the size from the one
  // that holds it: a viewer that holds the keyboard keeps the size (and
  // with it the input) until it lets go, or its pane's resizes would be
  // dropped while the user types into it.
  bool size_taken_from(const std::string& key) const;
  // Whether a pacing viewer is more than `limit` bytes behind.
  bool any_behind(std::uint64_t limit) const;
  // Closes, to re-attach, the viewers stuck at `now`; whether any was.
  bool close_stuck(std::chrono::steady_clock::time_point now);
};

// The 4-byte size payload: cols then rows, little-endian.
std::string size_payload(Size size);

}  // namespace tarv::runtime
