#pragma once
// The desktop's one error value: a text with the chain of causes that led
// to it, and the service's error record when the failure was a reply of the
// service, so callers can still tell a refusal from a failure after the
// error has been wrapped in context.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/protocol/rpc_envelope.hpp"

namespace tarv::client {

class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  explicit Error(protocol::RpcError rpc) : message_(rpc.message), rpc_(std::move(rpc)) {}

  // The same failure seen from one level up: `outer` becomes the message and
  // the current message heads the causes.
  [[nodiscard]] Error context(std::string outer) const;

  const std::string& message() const { return message_; }
  const std::vector<std::string>& causes() const { return causes_; }
  const std::optional<protocol::RpcError>& rpc() const { return rpc_; }

  // The message followed by every cause, each after ": ".
  [[nodiscard]] std::string render() const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::string message_;
  std::vector<std::string> causes_;
  std::optional<protocol::RpcError> rpc_;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}

}  // namespace tarv::client
