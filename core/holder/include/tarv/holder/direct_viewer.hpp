#pragma once
// A viewer that reads the program's output straight from the holder. The
// service, which owns the viewer's attach and every rule of it, made a
// socket pair and handed the holder one end over its link (the desktop has
// the other): the holder sends the viewer the records of its stream
// (output, size, display facts, the exit) as the service relays them, on
// channel 1, within the viewer's credit window, and reads its credit and
// its keystrokes. Keystrokes wait until the service's fence says those the
// viewer typed through the service before the switch have reached the
// program, so none overtakes another.
//
// Keystrokes obey the relay's input rules, which the service keeps: it
// opens a viewer's input (the fence, then whenever it finds the viewer may
// type) and holds it again whenever the viewer may no longer type as it
// stands (another viewer owns the size, a phone took it, a hand-off is
// being written). A keystroke that meets held input waits, and the holder
// asks the service, once, to judge the viewer; the service opens its
// input (the keystrokes then follow whatever the service wrote first) or
// closes the viewer with the relay's refusal.
//
// The same rules as the service's relay: a viewer more than `pace_high`
// bytes behind holds the program's output until every viewer is back
// within `pace_low`; one that has had output in flight without granting
// credit for `stuck_limit`, or that falls `budget` bytes behind, is closed
// and re-attaches from a snapshot through the service.

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "tarv/holder/error.hpp"
#include "tarv/platform/unique_fd.hpp"
#include "tarv/protocol/frame.hpp"
#include "tarv/protocol/frame_decoder.hpp"

namespace tarv::holder {

using platform::UniqueFd;

namespace direct {
inline constexpr std::uint64_t initial_credit = 262'144;
inline constexpr std::uint64_t budget = 8'388'608;
inline constexpr std::uint64_t pace_high = 1'048'576;
inline constexpr std::uint64_t pace_low = initial_credit;
inline constexpr std::chrono::milliseconds stuck_limit{2000};
// The one stream a direct socket carries.
inline constexpr std::uint32_t channel = 1;
}  // namespace direct

class DirectViewer {
 public:
  using Clock = std::chrono::steady_clock;

  // `fd` is a connected, non-blocking stream socket; `id` the service's
  // name for the viewer.
  DirectViewer(UniqueFd fd, std::uint64_t id);
  DirectViewer(const DirectViewer&) = delete;
  DirectViewer& operator=(const DirectViewer&) = delete;

  int fd() const { return fd_.get(); }
  std::uint64_t id() const { return id_; }
  bool open() const { return static_cast<bool>(fd_); }
  // Reads unless its keystrokes held for the fence are at their most;
  // writes while encoded bytes wait for the socket.
  short events() const;

  // Queues a record of the stream (output joins the output waiting last)
  // and, when `send`, sends what may go; false when the viewer is over its
  // budget or its socket failed, and it was closed.
  bool append(std::uint8_t kind, std::string_view payload, Clock::time_point now, bool send = true);
  // Sends what credit allows and the socket takes; false when it failed.
  bool flush(Clock::time_point now);
  // Reads credit grants and keystrokes; `typed` gets the keystrokes the
  // fence lets through. False when the viewer closed its end or broke the
  // stream's rules. Reads nothing while `reading_paused`.
  bool on_readable(std::string& typed, Clock::time_point now);
  // The service's fence: what the viewer typed through the service is with
  // the program; the keystrokes held until now are given back.
  std::string open_input();
  // The service's hold: keystrokes wait from here until it opens again.
  void hold_input();
  // Whether a keystroke met held input since the service last opened it,
  // and the service has not been asked yet; asking clears it.
  bool take_ask();
  // Everything queued has gone out to the socket.
  bool drained() const { return queue_.empty() && wire_sent_ == wire_.size(); }
  // Its end is gone (or broke the stream's rules): nothing more is read.
  void close();
  // The holder ends a viewer that is still there (behind, or stuck). From
  // here its writes fail, so what it types next it keeps for the stream it
  // attaches again; what it sent before is read first, and the keystrokes
  // the fence let through wait in `take_last_typed` for the program.
  void let_go(Clock::time_point now);
  std::string take_last_typed() { return std::exchange(last_typed_, {}); }

  // Keystrokes held for the fence are at their most: the viewer is read
  // again once the fence comes.
  bool reading_paused() const;
  // Output queued that the viewer has not been sent.
  std::uint64_t behind() const { return queued_; }
  bool stuck(Clock::time_point now) const;
  // When `stuck` may next become true; max when it cannot.
  Clock::time_point stuck_at() const;
  // When its socket last took bytes or it last granted credit.
  Clock::time_point moved_at() const { return moved_at_; }

 private:
  bool record(const protocol::Frame& frame, std::string& typed, Clock::time_point now);
  void encode(const protocol::Frame& frame);

  UniqueFd fd_;
  std::uint64_t id_;
  std::deque<protocol::Frame> queue_;
  std::uint64_t queued_ = 0;  // data bytes in `queue_`
  std::string wire_;          // encoded frames on their way, from `wire_sent_`
  std::size_t wire_sent_ = 0;
  std::uint64_t credit_ = direct::initial_credit;
  std::uint64_t in_flight_ = 0;
  Clock::time_point waiting_since_{};
  Clock::time_point moved_at_{};
  protocol::FrameDecoder decoder_;
  bool input_open_ = false;
  // The fence came once: a hold after it is the service's to lift.
  bool fenced_ = false;
  bool ask_ = false;
  bool asked_ = false;
  std::string held_input_;
  std::string last_typed_;  // read by `let_go`, for the program
};

}  // namespace tarv::holder
