#pragma once
// One controller's outgoing frames: a bounded queue (128) behind the bytes
// that open the link (the welcome and the snapshot, which nothing
// overtakes). The holder reads the program's output only while the queue
// has room for what one read can produce, in frames and in bytes, so a
// controller that stops reading stalls the program's output instead of
// letting it pile up.
//
// Frames leave through non-blocking writes of whatever the socket takes
// (several frames per call, header and payload from where they lie); the
// rest waits for the socket to become writable.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "tarv/protocol/frame.hpp"

namespace tarv::holder {

inline constexpr std::size_t frame_queue_capacity = 128;
// The payload bytes queued beyond which the holder reads no more output:
// with the socket's own buffer, enough for the stream never to wait on
// the holder, where 128 full frames would hold 2 MiB per printing
// session that the service is holding back.
inline constexpr std::size_t frame_queue_bytes = 393'216;

class FrameQueue {
 public:
  explicit FrameQueue(std::size_t capacity = frame_queue_capacity) : capacity_(capacity) {}

  // Bytes that go out before every frame (not counted against the capacity).
  void lead(std::string bytes) { lead_ += bytes; }
  // Enqueues when a slot is free; false when full or closed.
  bool try_push(protocol::Frame frame);
  // Enqueues the stream's last frame, the exit notice, whatever the
  // capacity: it is one small frame, and nothing follows it. False when
  // closed.
  bool push_last(protocol::Frame frame);
  // True when n more frames fit.
  bool has_room(std::size_t n) const { return frames_.size() + n <= capacity_; }
  // True when n more frames fit, with `bytes` more payload among them.
  bool has_room(std::size_t n, std::size_t bytes) const {
    return has_room(n) && queued_bytes_ + bytes <= frame_queue_bytes;
  }
  std::size_t queued_bytes() const { return queued_bytes_; }

  enum class Sent {
    all,      // nothing is left to send
    partly,   // the socket is full: wait until it is writable
    failed,   // the write failed: the link is over
    finished  // the exit notice went out: nothing follows it
  };
  // Writes what the socket takes now.
  Sent send(int fd);
  bool empty() const { return lead_.size() == lead_sent_ && frames_.empty(); }
  // Whether the opening bytes are still on their way.
  bool leading() const { return lead_sent_ < lead_.size(); }
  // Bytes written so far: a link sees from it whether its socket moves.
  std::uint64_t sent_total() const { return sent_total_; }

  // Asks the link to end (its controller was released).
  void kick() { kicked_ = true; }
  bool kicked() const { return kicked_; }
  // Nothing more is accepted (the link ended or sent its last frame).
  void close();
  bool closed() const { return closed_; }

 private:
  std::string lead_;
  std::size_t lead_sent_ = 0;
  std::deque<protocol::Frame> frames_;
  std::size_t queued_bytes_ = 0;  // payload bytes in `frames_`
  std::size_t sent_ = 0;          // bytes of the front frame (header and payload) sent
  std::uint64_t sent_total_ = 0;
  std::size_t capacity_;
  bool closed_ = false;
  bool kicked_ = false;
};

}  // namespace tarv::holder
