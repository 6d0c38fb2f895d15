#pragma once
// Asynchronous frame I/O for the service's sockets and pipes, on Asio
// coroutines. Kept apart from the codec's headers so that only the code that
// runs an event loop pays for Asio.
//
// `read_frame_async` and `write_frame_async` take any Asio byte stream (a
// Unix socket, a stream descriptor, an in-process pipe) by exclusive borrow:
// one task reads and one task writes each stream, never two at once. A caller
// may abandon either at any wait (its own time limit); a read abandoned part
// way has consumed part of a frame, and the stream must not be read for frames
// again. Asio writes sockets with MSG_NOSIGNAL; a program that writes pipes
// through a stream descriptor must ignore SIGPIPE itself.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <system_error>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "tarv/protocol/frame.hpp"
#include "tarv/protocol/frame_decoder.hpp"
#include "tarv/protocol/frame_io.hpp"

namespace tarv::protocol {
// A frame, no frame when the stream ended cleanly between frames, or an error.
template <typename AsyncReadStream>
boost::asio::awaitable<ReadFrameResult> read_frame_async(AsyncReadStream& stream) {
  namespace asio = boost::asio;
  FrameDecoder decoder;
  while (!decoder.complete()) {
    const auto space = decoder.space();
    boost::system::error_code ec;
    const std::size_t n = co_await stream.async_read_some(
        asio::buffer(space.data(), space.size()), asio::redirect_error(asio::use_awaitable, ec));
    if (n > 0) {
      if (auto ok = decoder.commit(n); !ok) co_return std::unexpected(ok.error());
    }
    if (ec == asio::error::interrupted) continue;
    if (ec == asio::error::eof || (!ec && n == 0)) co_return decoder.end_of_stream();
    if (ec) co_return std::unexpected(std::error_code(ec));
  }
  co_return std::optional<Frame>{decoder.take()};
}

// Encodes the frame (an invalid frame is refused before a byte is written)
// and writes it as one contiguous run. Asio streams are unbuffered, so the
// bytes are with the kernel once written and there is nothing left to flush.
template <typename AsyncWriteStream>
boost::asio::awaitable<std::expected<void, std::error_code>> write_frame_async(
    AsyncWriteStream& stream, const Frame& frame) {
  namespace asio = boost::asio;
  auto encoded = encode(frame);
  if (!encoded) co_return std::unexpected(encoded.error());
  std::size_t done = 0;
  while (done < encoded->size()) {
    boost::system::error_code ec;
    const std::size_t n = co_await stream.async_write_some(
        asio::buffer(encoded->data() + done, encoded->size() - done),
        asio::redirect_error(asio::use_awaitable, ec));
    done += n;
    if (ec == asio::error::interrupted) continue;
    if (ec) co_return std::unexpected(std::error_code(ec));
    if (n == 0) co_return std::unexpected(make_error_code(FrameErrc::write_zero));
  }
  co_return std::expected<void, std::error_code>{};
}

}  // namespace tarv::protocol
