#pragma once
// One controlling service's connection to the holder: the handshake that
// proves it knows the launch's token (within 3 s), the welcome and
// snapshot, then its commands (input, stop, resize, display facts,
// automatic replies) while the holder's frames go back. The holder's loop
// drives it: the socket is non-blocking and nothing here waits.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "tarv/holder/error.hpp"
#include "tarv/holder/frame_queue.hpp"
#include "tarv/holder/pty.hpp"
#include "tarv/holder/records.hpp"
#include "tarv/holder/state.hpp"
#include "tarv/protocol/frame_decoder.hpp"

namespace tarv::holder {

struct ConnectionContext {
  const Spec& spec;
  State& state;
  Control& control;
  std::uint32_t pid = 0;
  EndHolder end_holder;
};

class Link {
 public:
  using Clock = std::chrono::steady_clock;

  // An accepted, non-blocking stream whose peer's user has been checked.
  Link(UniqueFd fd, Clock::time_point now);
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  int fd() const { return fd_.get(); }
  // What the loop waits for: reads always, writes while output is queued.
  short events() const;
  // Until when the link may stay as it is: the handshake's end, or the
  // time by which a stalled socket must have taken some of its output.
  Clock::time_point deadline() const;

  // Each step returns whether the link goes on; false when it ended
  // cleanly, an error when it failed (the caller logs it). A link that
  // ended is left with `close`.
  // Reads what the socket has: the handshake, then commands.
  Result<bool> on_readable(ConnectionContext& ctx, Clock::time_point now);
  // Sends what is queued, as far as the socket takes it.
  Result<bool> flush(Clock::time_point now);
  // The deadline passed.
  Result<bool> on_deadline(Clock::time_point now);
  // Leaves the controller's place (if it held it) and closes the socket.
  void close(State& state);

  bool controlling() const { return id_ != 0; }
  std::uint64_t id() const { return id_; }
  bool has_output() const { return !queue_.empty(); }
  // Whether the program's output may be read now: this link's queue has
  // room for what a read may bring.
  bool has_room(std::size_t frames) const { return queue_.has_room(frames); }

 private:
  Result<bool> read_handshake(ConnectionContext& ctx);
  Status accept_controller(ConnectionContext& ctx, const protocol::Frame& frame);
  Result<bool> read_commands(ConnectionContext& ctx);
  Status command(ConnectionContext& ctx, const protocol::Frame& frame);
  Status input(ConnectionContext& ctx, const protocol::Frame& frame);
  Status resize(ConnectionContext& ctx, const protocol::Frame& frame);
  Status facts(ConnectionContext& ctx, const protocol::Frame& frame);
  Status reply(ConnectionContext& ctx, const protocol::Frame& frame);
  // The service's commands about direct viewers (channel 0): a new one,
  // its socket sent along, the fence or opening of its keystrokes, or
  // their hold.
  Status direct(ConnectionContext& ctx, const protocol::Frame& frame);

  UniqueFd fd_;
  Clock::time_point handshake_deadline_;
  std::vector<std::uint8_t> handshake_;  // header, then payload, as they come
  std::size_t handshake_have_ = 0;
  protocol::FrameDecoder decoder_;
  // Descriptors received, in order, not yet claimed by their command.
  std::deque<UniqueFd> passed_;
  FrameQueue queue_;
  std::uint64_t id_ = 0;
  // The socket's progress: when output last moved (or started waiting),
  // and whether everything queued had gone out at the last send.
  std::uint64_t sent_seen_ = 0;
  Clock::time_point moved_at_;
  bool idle_ = true;
};

// True when the received handshake is the Spec's own: the same five keys
// with equal values, the token compared in constant time.
bool handshake_matches(const json::Value& received, const Spec& spec);

}  // namespace tarv::holder
