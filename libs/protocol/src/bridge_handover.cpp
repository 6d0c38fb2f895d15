#include "tarv/protocol/bridge_handover.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarv::protocol::bridge_handover {

namespace {

std::error_code handover_error() { return {errno, std::system_category()}; }

std::expected<void, std::error_code> send_message(int fd, Word word, const int* socket) {
  char byte = static_cast<char>(word);
  iovec part{&byte, 1};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (socket) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), socket, sizeof(int));
  }
  for (;;) {
    if (::sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL) == 1) return {};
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
  char byte = 0;
  iovec part{&byte, 1};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  // Room for more than the one descriptor a word may carry: any others are
  // closed below rather than left open in this process.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t n;
  do {
    n = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC | (wait ? 0 : MSG_DONTWAIT));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return std::unexpected(handover_error());
  Heard heard;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int received = -1;
      std::memcpy(&received, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
      if (heard.fd < 0)
        heard.fd = received;
      else
        ::close(received);
    }
  }
  if (n == 0) {
    heard.closed = true;
    if (heard.fd >= 0) ::close(heard.fd);
    heard.fd = -1;
    return heard;
  }
  heard.word = byte;
  return heard;
}

}  // namespace tarv::protocol::bridge_handover
