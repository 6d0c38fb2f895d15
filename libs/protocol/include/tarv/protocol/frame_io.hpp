#pragma once
// Blocking frame I/O over file descriptors, for the desktop's connection
// threads (one reading the bridge's output, one writing its input).
//
// Reading pushes the bytes through the frame decoder (frame_decoder.hpp),
// as the asynchronous reader does (frame_io_async.hpp); writing encodes
// (refusing an invalid frame before a byte is written), then writes
// everything. Interrupted reads and writes are retried. Writing never
// raises SIGPIPE: sockets are written with MSG_NOSIGNAL, and for other
// descriptors (pipes) SIGPIPE is blocked in the writing thread for the
// duration of the write and a SIGPIPE it raised is consumed there, so a closed
// peer shows up as the EPIPE error and no process-wide handler is needed.

#include <expected>
#include <optional>
#include <system_error>

#include "tarv/protocol/frame.hpp"
#include "tarv/protocol/frame_decoder.hpp"

namespace tarv::protocol {

// The descriptors are borrowed: the caller owns them and keeps them open.
ReadFrameResult read_frame(int fd);
std::expected<void, std::error_code> write_frame(int fd, const Frame& frame);

// A frame written to a pipe with write(2) alone; a non-blocking pipe that
// is full is waited on.
std::expected<void, std::error_code> write_frame_to_pipe(int fd, const Frame& frame);
// One attempt on a non-blocking pipe, never waiting: true when the whole
// frame went in, false when it did not fit now or is larger than PIPE_BUF
// encoded (nothing of it was written either way).
std::expected<bool, std::error_code> try_write_frame_to_pipe(int fd, const Frame& frame);

}  // namespace tarv::protocol
