#pragma once
// What a terminal view holds once attached: the stream's events in order,
// behind a client-local handle (the view never sees the channel number).

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "tarv/client/channel.hpp"
#include "tarv/protocol/facts.hpp"
#include "tarv/protocol/frame.hpp"

namespace tarv::client {

namespace stream_event {
// Session output, the screen's rebuild bytes first.
struct Output {
  protocol::Bytes bytes;
  friend bool operator==(const Output&, const Output&) = default;
};
struct Size {
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
  friend bool operator==(const Size&, const Size&) = default;
};
struct Fact {
  protocol::CoreFact fact;
};
// The service's close text, or the teardown's reason.
struct Closed {
  std::string reason;
  friend bool operator==(const Closed&, const Closed&) = default;
};
}  // namespace stream_event

// The reason a stream whose direct path ended is closed with: the view
// re-attaches from a snapshot, as for a viewer the service let go.
inline constexpr std::string_view direct_path_closed_reason =
    "resync_required: the direct path closed";

using StreamEvent = std::variant<stream_event::Output, stream_event::Size, stream_event::Fact,
                                 stream_event::Closed>;

// Events a view may leave unread before its stream is ended as overflowed.
inline constexpr std::size_t stream_queue_capacity = 256;

struct TerminalStream {
  std::string launch_id;
  Receiver<StreamEvent> events;
  std::uint64_t rebuild_bytes = 0;  // output bytes that rebuild the screen
  std::uint32_t handle = 0;
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
};

}  // namespace tarv::client
