#pragma once
// Blocking frame I/O over file descriptors, for the desktop's connection
// threads (one reading the bridge's output, one writing its input).
//
// The procedure is the one the asynchronous reader and writer follow
// (frame_io_async.hpp): one byte, the rest of the header, the header checks
// before any allocation, an exact payload read, the whole-frame checks; on
// writing, encode (refusing an invalid frame before a byte is written), then
// write everything. Interrupted reads and writes are retried. Writing never
// raises SIGPIPE: sockets are written with MSG_NOSIGNAL, and for other
// descriptors (pipes) SIGPIPE is blocked in the writing thread for the
// duration of the write and a SIGPIPE it raised is consumed there, so a closed
// peer shows up as the EPIPE error and no process-wide handler is needed.

#include <expected>
#include <optional>
#include <system_error>

#include "tarv/protocol/frame.hpp"

namespace tarv::protocol {

// A frame; no frame (std::nullopt) when the stream ended cleanly between
// frames; or an error, after which the stream must not be read for frames again.
using ReadFrameResult = std::expected<std::optional<Frame>, std::error_code>;

// The descriptors are borrowed: the caller owns them and keeps them open.
ReadFrameResult read_frame(int fd);
std::expected<void, std::error_code> write_frame(int fd, const Frame& frame);

}  // namespace tarv::protocol
