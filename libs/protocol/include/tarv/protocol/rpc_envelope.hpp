#pragma once
// The JSON-RPC 2.0 messages of channel 0: requests from clients, replies
// and notifications from the service, the single error shape, the checks
// the service runs on every request before any method sees it, and how the
// desktop sorts what arrives.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tarv/json/json.hpp"

namespace tarv::protocol {

inline constexpr std::string_view jsonrpc_version = "2.0";
// The one error code the service sends.
inline constexpr std::int64_t rpc_error_code = -32000;
// Longest string id and longest method name the service takes, in bytes.
inline constexpr std::size_t max_rpc_identity_bytes = 128;

// The params of every method that takes none: written as {}.
struct NoParams {
  friend bool operator==(const NoParams&, const NoParams&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<NoParams>);

struct RpcRequest {
  std::string jsonrpc{jsonrpc_version};
  json::Value id;
  std::string method;
  json::Value params;  // null when absent; every method wants an object

  // What the desktop sends: its counter value as the id.
  static RpcRequest make(std::uint64_t id, std::string method, json::Value params);
};
const json::RecordDescriptor& json_record(json::Tag<RpcRequest>);

// The contents of "error".
struct RpcError {
  std::int64_t code = rpc_error_code;
  std::string message;
  // {"operation_state": ...} for errors of a method's execution; none for
  // envelope errors.
  std::optional<json::Value> data;

  // The service refused and nothing changed.
  bool is_rejected() const;
  // The operation ran and failed.
  bool is_failed() const;
  // The display form is the message alone.
  const std::string& display() const { return message; }
  // Names all three fields, for logs.
  std::string debug() const;

  friend bool operator==(const RpcError&, const RpcError&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<RpcError>);

struct RpcSuccess {
  std::string jsonrpc{jsonrpc_version};
  json::Value id;
  json::Value result;
};
const json::RecordDescriptor& json_record(json::Tag<RpcSuccess>);

struct RpcFailure {
  std::string jsonrpc{jsonrpc_version};
  json::Value id;
  RpcError error;
};
const json::RecordDescriptor& json_record(json::Tag<RpcFailure>);

struct RpcNotification {
  std::string jsonrpc{jsonrpc_version};
  std::string method;
  json::Value params;
};
const json::RecordDescriptor& json_record(json::Tag<RpcNotification>);

// Replies as the service writes them (compact text, keys in order).
std::string success_reply(const json::Value& id, json::Value result);
// Without data: the envelope errors.
std::string failure_reply(const json::Value& id, std::string message,
                          std::optional<json::Value> data = std::nullopt);
std::string notification_text(std::string method, json::Value params);

// ---- the service's checks of one channel-0 frame, in their order ----

// What a connection knows when a request arrives.
struct EnvelopeContext {
  bool greeted = false;
  // Set for a paired phone: whether it may call this method.
  std::function<bool(std::string_view method)> remote_allows;
  std::size_t requests_in_flight = 0;
  std::size_t max_requests_in_flight = 0;  // 0: no limit
};

// An envelope error: answered without "data" on the same connection, which
// stays open. `id` is null when the frame did not read as a request.
struct EnvelopeRefusal {
  json::Value id;
  std::string message;
  friend bool operator==(const EnvelopeRefusal&, const EnvelopeRefusal&) = default;
};

inline constexpr std::string_view invalid_identity_text = "invalid or over-budget RPC identity";
inline constexpr std::string_view invalid_version_text = "invalid JSON-RPC version";
inline constexpr std::string_view handshake_required_text = "handshake_required";
inline constexpr std::string_view unsupported_protocol_text = "unsupported_protocol_version";
inline constexpr std::string_view remote_not_allowed_text = "remote_method_not_allowed";
inline constexpr std::string_view rpc_limit_text = "connection_rpc_limit";

// Reads the frame's payload straight from bytes as an RpcRequest and runs
// the envelope checks; a "hello" that passes them is a valid handshake.
std::expected<RpcRequest, EnvelopeRefusal> check_request(std::string_view payload,
                                                         const EnvelopeContext& context);

// ---- the desktop's sorting of one channel-0 frame ----

inline constexpr std::string_view malformed_rpc_text = "malformed core RPC";
inline constexpr std::string_view invalid_rpc_version_text = "invalid RPC version";
inline constexpr std::string_view malformed_rpc_error_text = "malformed core RPC error";
inline constexpr std::string_view reply_without_result_text = "core reply has no result";
inline constexpr std::string_view invalid_rpc_message_text = "invalid RPC message";

// Why a call failed: the service's error, or a reply the client could not use.
struct CallFailure {
  std::optional<RpcError> rpc;
  std::string message;  // the RpcError's message when `rpc` is set
  friend bool operator==(const CallFailure&, const CallFailure&) = default;
};

struct Reply {
  std::uint64_t id = 0;
  std::expected<json::Value, CallFailure> outcome;
};

struct Notification {
  std::string method;
  json::Value params;  // null when the key is absent
};

using Incoming = std::variant<Reply, Notification>;

// Fails with one of the texts above for a frame that is neither.
std::expected<Incoming, std::string> sort_incoming(std::string_view payload);

}  // namespace tarv::protocol
