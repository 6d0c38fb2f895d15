#pragma once
// Descriptors sent along with bytes over a Unix socket (SCM_RIGHTS): the
// bridge's hand-over of its connection, and a viewer's direct socket, which
// the service hands to the holder and to the desktop over the links it
// already has with each.
//
// On a stream socket the kernel keeps a descriptor with the first byte it
// was sent with, and a read that takes that byte with no room for it drops
// it: every read of a socket that may carry one goes through `receive`.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <system_error>
#include <vector>

namespace tarv::protocol::descriptor_passing {

// Sends `bytes` with `descriptor` attached to the first of them, never
// waiting: the count of bytes the socket took (the descriptor went with
// the first, a count of 0 is never returned), or the error (EAGAIN when
// the socket had no room for any).
std::expected<std::size_t, std::error_code> send(int socket, std::span<const std::uint8_t> bytes,
                                                 int descriptor);

// Reads what the socket has into `buffer` (waiting only when `wait`),
// appending every descriptor that came along to `received`, in order, each
// close-on-exec and the caller's to close. 0 is the peer's end.
std::expected<std::size_t, std::error_code> receive(int socket, std::span<std::uint8_t> buffer,
                                                    bool wait, std::vector<int>& received);

}  // namespace tarv::protocol::descriptor_passing
