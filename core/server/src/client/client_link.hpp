#pragma once
// The client side of the service socket, for the bridge and the one-shot
// command-line clients: finding or starting the service, the handshake, and
// one request with its reply. Blocking: each client is a short-lived process
// with nothing else to do meanwhile; every wait has a time limit.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "tarv/json/value.hpp"
#include "tarv/platform/detached.hpp"
#include "tarv/platform/unique_fd.hpp"
#include "tarv/protocol/hello.hpp"
#include "tarv/server/error.hpp"

namespace tarv::server::client {

// Which side of the handshake asks: succession checks the reply's frame and
// id strictly; the one-shot client only needs the protocol version.
enum class HelloCheck { succession, call };

Result<protocol::Hello> hello(int fd, std::chrono::milliseconds limit, HelloCheck check);
Result<void> request_graceful_shutdown(int fd, std::chrono::milliseconds limit);

// A service this client started, kept until the first exchange shows it
// serves: one that took the socket and then failed to start (a damaged
// store, a newer schema) closes the connection, and its reason is only in
// its log.
struct StartedService {
  platform::DetachedChild child;
  std::filesystem::path log;
  std::uintmax_t log_offset = 0;
  // The read end of the service's standard output, where it repeats a
  // failure its log could not take.
  platform::UniqueFd said;
};

struct Connected {
  platform::UniqueFd stream;
  std::optional<StartedService> started;
};

// A connected stream to the service of `data_dir`: retires a service of an
// older build first, starts one when nothing listens and waits up to about
// 10 s for it.
Result<Connected> connect(const std::filesystem::path& data_dir);

// After a failed first exchange with a service this client started: the
// service's own start-up error when it has ended (it is given 2 s), else
// the exchange's error.
Error explained(Error failure, Connected& connected);

// One request with the handshake before it. A refusal of the service is an
// error whose message is the service's own.
Result<json::Value> call(const std::filesystem::path& data_dir, const std::string& method,
                         json::Value params);

}  // namespace tarv::server::client
