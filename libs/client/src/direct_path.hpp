#pragma once
// One terminal stream's direct path: a socket the service handed over
// with the stream's marker, whose other end is the holder's. The holder
// sends the stream's records on it (channel 1) from the marker on, and
// takes the stream's credit and keystrokes; everything else of the stream
// stays on the connection to the service. Read under the connection's
// reading turn (frame_source.hpp); written by whoever sends the stream's
// credit or keys, one frame at a time.

#include <array>
#include <cstdint>
#include <mutex>

#include "bridge_process.hpp"
#include "tarv/client/error.hpp"
#include "tarv/protocol/frame.hpp"
#include "tarv/protocol/frame_decoder.hpp"

namespace tarv::client {

// The reason a stream whose direct path ended is closed with: the view
// re-attaches from a snapshot, as for a viewer the service let go.
inline constexpr std::string_view direct_path_closed_reason =
    "resync_required: the direct path closed";

class DirectPath {
 public:
  // `fd` is the connected socket; `channel` the stream's on the connection.
  DirectPath(UniqueFd fd, std::uint32_t channel);
  DirectPath(const DirectPath&) = delete;
  DirectPath& operator=(const DirectPath&) = delete;

  int fd() const { return fd_.get(); }
  std::uint32_t channel() const { return channel_; }

  // Writes one frame of the stream whole, waiting for room at most 2 s.
  Result<void> send(std::uint8_t kind, protocol::ByteView payload);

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
  UniqueFd fd_;
  std::uint32_t channel_;
  std::mutex write_mutex_;
  protocol::FrameDecoder decoder_;
  std::array<std::uint8_t, 65536> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

}  // namespace tarv::client
