#pragma once
// One terminal stream's direct path: a socket the service handed over
// with the stream's marker, whose other end is the holder's. The holder
// sends the stream's records on it (channel 1) from the marker on, and
// takes the stream's credit and keystrokes; everything else of the stream
// stays on the connection to the service. Read under the connection's
// reading turn (frame_source.hpp).
//
// Writing never waits: a frame leaves from the caller's thread when nothing
// is waiting before it and the socket takes it now; what the socket cannot
// take waits, in order, for the path's own drain thread, which runs only
// while something waits. Typed input that would make more than
// `max_waiting_input` bytes wait is refused whole, so the window that types
// keeps painting however slowly the holder reads.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "bridge_process.hpp"
#include "tarv/client/error.hpp"
#include "tarv/client/terminal_stream.hpp"
#include "tarv/protocol/frame.hpp"
#include "tarv/protocol/frame_decoder.hpp"

namespace tarv::client {

// The refusal of input that finds the path's queue full (as the writer
// queue's: nothing of it was sent).
inline constexpr std::string_view direct_path_full_text =
    "core output queue is full; operation was not queued";

// The most encoded bytes that may wait for the holder to read them before
// typed input is refused: a 1 MiB paste with room to spare, and no more
// than the holder queues of a viewer's input itself.
inline constexpr std::size_t max_waiting_input = 1'114'112;

class DirectPath : public std::enable_shared_from_this<DirectPath> {
 public:
  // `fd` is the connected socket; `channel` the stream's on the connection.
  DirectPath(UniqueFd fd, std::uint32_t channel);
  DirectPath(const DirectPath&) = delete;
  DirectPath& operator=(const DirectPath&) = delete;

  int fd() const { return fd_.get(); }
  std::uint32_t channel() const { return channel_; }

  // Sends one frame of the stream (credit) without waiting; refused only
  // once the path has broken.
  Result<void> send(std::uint8_t kind, protocol::ByteView payload);
  // Sends typed input as data frames of at most 16 KiB, whole or not at
  // all, without waiting: refused with the queue's refusal when it would
  // make more than `max_waiting_input` bytes wait.
  Result<void> send_input(protocol::ByteView bytes);
  // Encoded bytes waiting for the holder to read them.
  std::size_t waiting() const;
  // Whether a write found the path's end: nothing sent on it arrives.
  bool broken() const;

  // With the reading turn: the next record from the holder, on the
  // stream's channel; `drained` when what arrived is used up; `ended` at
  // the socket's end or a broken stream (the path is over).
  struct Read {
    enum class Kind { frame, drained, ended } kind = Kind::drained;
    protocol::Frame frame;
  };
  Read read();

  // Ends the path both ways: the holder lets the viewer go, and a read
  // meets the end.
  void shut();

 private:
  // With `write_mutex_`: writes what the socket takes now of `encoded`
  // (after what waits), keeps the rest waiting and starts the drain.
  Result<void> put(std::vector<std::uint8_t> encoded);
  // The drain thread: writes what waits as the holder reads it.
  void drain();
  std::size_t waiting_locked() const { return waiting_.size() - waiting_from_; }

  UniqueFd fd_;
  std::uint32_t channel_;
  mutable std::mutex write_mutex_;
  std::vector<std::uint8_t> waiting_;  // encoded frames from `waiting_from_` on
  std::size_t waiting_from_ = 0;
  bool draining_ = false;
  bool broken_ = false;
  protocol::FrameDecoder decoder_;
  std::array<std::uint8_t, 65536> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

}  // namespace tarv::client
