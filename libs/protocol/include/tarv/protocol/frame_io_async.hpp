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
#include "tarv/protocol/frame_io.hpp"

namespace tarv::protocol {
namespace detail {

struct AsyncExactRead {
  std::error_code error;
  bool clean_end = false;  // the stream ended before the first byte
};

// Reads until `buffer` is full, retrying interrupted reads.
template <typename AsyncReadStream>
boost::asio::awaitable<AsyncExactRead> read_exact_async(AsyncReadStream& stream,
                                                        std::span<std::uint8_t> buffer) {
  namespace asio = boost::asio;
  std::size_t done = 0;
  while (done < buffer.size()) {
    boost::system::error_code ec;
    const std::size_t n = co_await stream.async_read_some(
        asio::buffer(buffer.data() + done, buffer.size() - done),
        asio::redirect_error(asio::use_awaitable, ec));
    done += n;
    if (ec == asio::error::interrupted) continue;
    if (ec == asio::error::eof || (!ec && n == 0)) {
      co_return AsyncExactRead{make_error_code(FrameErrc::early_eof), done == 0};
    }
    if (ec) co_return AsyncExactRead{std::error_code(ec)};
  }
  co_return AsyncExactRead{};
}

}  // namespace detail

// A frame, no frame when the stream ended cleanly between frames, or an error.
template <typename AsyncReadStream>
boost::asio::awaitable<ReadFrameResult> read_frame_async(AsyncReadStream& stream) {
  HeaderBytes header{};
  auto first = co_await detail::read_exact_async(stream, std::span(header).first(1));
  if (first.error) {
    if (first.clean_end) co_return std::optional<Frame>{};
    co_return std::unexpected(first.error);
  }
  auto rest = co_await detail::read_exact_async(stream, std::span(header).subspan(1));
  if (rest.error) co_return std::unexpected(rest.error);

  // The header is checked before the payload buffer exists, so a hostile
  // length costs nothing beyond the budget.
  auto decoded = decode_header(header);
  if (!decoded) co_return std::unexpected(decoded.error());

  Frame frame{decoded->channel, decoded->kind, Bytes(decoded->length)};
  auto body = co_await detail::read_exact_async(stream, std::span(frame.payload));
  if (body.error) co_return std::unexpected(body.error);
  if (auto valid = validate_frame(frame); !valid) co_return std::unexpected(valid.error());
  co_return std::optional<Frame>{std::move(frame)};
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
