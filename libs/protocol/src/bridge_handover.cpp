#include "tarv/protocol/bridge_handover.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>
#include <vector>

#include "tarv/protocol/descriptor_passing.hpp"

namespace tarv::protocol::bridge_handover {

namespace {

std::error_code handover_error() { return {errno, std::system_category()}; }

std::expected<void, std::error_code> send_message(int fd, Word word, const int* socket) {
  const auto byte = static_cast<std::uint8_t>(word);
  if (socket) {
    auto sent = descriptor_passing::send(fd, std::span(&byte, 1), *socket);
    if (!sent) return std::unexpected(sent.error());
    return {};
  }
  for (;;) {
    if (::send(fd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL) == 1) return {};
    if (errno != EINTR) return std::unexpected(handover_error());
  }
}

}  // namespace

std::expected<void, std::error_code> say(int fd, Word word) {
  return send_message(fd, word, nullptr);
}

std::expected<void, std::error_code> give(int fd, int socket) {
  return send_message(fd, Word::socket, &socket);
}

std::expected<Heard, std::error_code> hear(int fd, bool wait) {
  std::uint8_t byte = 0;
  std::vector<int> came;
  auto n = descriptor_passing::receive(fd, std::span(&byte, 1), wait, came);
  if (!n) return std::unexpected(n.error());
  Heard heard;
  // A word carries at most one descriptor: any others are closed rather
  // than left open in this process, and so is one that came with the end.
  for (int received : came) {
    if (heard.fd < 0 && *n > 0)
      heard.fd = received;
    else
      ::close(received);
  }
  if (*n == 0) {
    heard.closed = true;
    return heard;
  }
  heard.word = static_cast<char>(byte);
  return heard;
}

}  // namespace tarv::protocol::bridge_handover
