#pragma once
// Every method the service answers on channel 0 and every notification it
// sends, with the names of their records and how operations are keyed;
// the typed method and notification descriptors; and the service's
// checks that run before a method's handler.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarv/json/json.hpp"
#include "tarv/protocol/loggable_text.hpp"
#include "tarv/protocol/rpc_envelope.hpp"
#include "tarv/protocol/rpc_method.hpp"

namespace tarv::protocol {

// One row of the method table, made from the method's typed descriptor
// (rpc_method.hpp). Record names are those of the records' declarations;
// empty where the record is the handler's own business.
struct MethodEntry {
  std::string_view name;
  std::string_view params;
  std::string_view result;
  bool desktop_calls = false;
  // The desktop sends it through the receipt-backed request path.
  bool desktop_receipt = false;
  // The params record carries "caller_id" and "request_id" of its own.
  bool params_receipt = false;
  // One of the methods whose error data reports the stored receipt's state.
  bool receipt_keyed = false;
};

std::span<const MethodEntry> method_table();
const MethodEntry* find_method(std::string_view name);
// The service consults the receipt store for the error data of these.
bool is_receipt_keyed(std::string_view name);

struct NotificationEntry {
  std::string_view method;
  std::string_view params;
};
std::span<const NotificationEntry> notification_table();

// ---- the service's checks between the envelope and a handler ----

inline constexpr std::string_view method_not_public_text = "method_not_public";
inline constexpr std::string_view params_must_be_object_text = "rpc_parameters_must_be_an_object";

// "method_not_public" for the service's internal methods, "method_not_found:
// <name>" for a name no handler knows; nullopt for a known method.
std::optional<std::string> unknown_method_refusal(std::string_view name);

// Reads a method's params record: not an object, "rpc_parameters_must_be_
// an_object"; a missing field, "<field>_required"; otherwise
// "invalid_params: " and the reader's text.
template <class Params>
std::expected<Params, std::string> read_params(const json::Value& params) {
  if (!params.is_object()) return std::unexpected(std::string(params_must_be_object_text));
  auto r = json::from_value<Params>(params);
  // The text may quote the peer's own keys or names: escaped, it is safe
  // to log as well as to send back.
  if (!r) return std::unexpected(parameter_refusal(r.error()));
  return std::move(*r);
}

// ---- typed descriptors ----

template <class M>
RpcRequest typed_request(std::uint64_t id, const typename M::Params& params) {
  return RpcRequest::make(id, std::string(M::name), json::to_value(params));
}

// The same request as an operation of the desktop, keyed by request_id.
template <class M>
std::expected<RpcRequest, std::string> receipt_request(std::uint64_t id,
                                                       const typename M::Params& params,
                                                       std::string_view request_id);

// A reply's result as the method's result record; the error's text is the
// failed call's message.
template <class M>
json::Result<typename M::Result> typed_result(const json::Value& result) {
  return json::from_value<typename M::Result>(result);
}

// The record of a notification message ({"method", "params"}) when its
// method is the event's and its params (null when absent) decode; nothing
// otherwise: a malformed notification is dropped without an error.
template <class E>
std::optional<typename E::Params> decode_event(const json::Value& message) {
  const json::Value* method = message.find("method");
  if (!method || !method->is_string() || method->as_string() != E::method) return std::nullopt;
  const json::Value* params = message.find("params");
  auto r = json::from_value<typename E::Params>(params ? *params : json::Value{});
  if (!r) return std::nullopt;
  return std::move(*r);
}

// The same for a notification already sorted by sort_incoming.
template <class E>
std::optional<typename E::Params> decode_event(const Notification& n) {
  if (n.method != E::method) return std::nullopt;
  auto r = json::from_value<typename E::Params>(n.params);
  if (!r) return std::nullopt;
  return std::move(*r);
}

// ---- calls made on an attached terminal stream ----

inline constexpr std::string_view unsupported_terminal_request_text =
    "unsupported_terminal_request";

// Only "handoff.prepare" and "handoff.commit" travel this way; their params
// must be an object, whose "viewer_channel" becomes the stream's channel
// whatever the caller put there.
std::expected<json::Value, std::string> terminal_request_params(std::string_view method,
                                                                json::Value params,
                                                                std::uint32_t channel);

}  // namespace tarv::protocol

#include "tarv/protocol/operation_receipt.hpp"

namespace tarv::protocol {

template <class M>
std::expected<RpcRequest, std::string> receipt_request(std::uint64_t id,
                                                       const typename M::Params& params,
                                                       std::string_view request_id) {
  auto keyed = with_receipt_keys(json::to_value(params), request_id);
  if (!keyed) return std::unexpected(keyed.error());
  return RpcRequest::make(id, std::string(M::name), std::move(*keyed));
}

}  // namespace tarv::protocol

namespace tarv::protocol {

struct OperationGet : RpcMethod<OperationRef, OperationReceipt> {
  static constexpr std::string_view name = "operation.get";
  static constexpr MethodTraits traits = desktop_operation;
};

// Methods whose records are the handler's own business.
struct TerminalRead : RpcMethod<json::Value, json::Value> {
  static constexpr std::string_view name = "terminal.read";
  static constexpr MethodTraits traits = service_query;
};
struct SessionDismiss : RpcMethod<json::Value, json::Value> {
  static constexpr std::string_view name = "session.dismiss";
  static constexpr MethodTraits traits = service_keyed_operation;
};
struct IntegrationInstall : RpcMethod<json::Value, json::Value> {
  static constexpr std::string_view name = "integration.install";
  static constexpr MethodTraits traits = service_keyed_operation;
};
struct NotificationRuntime : RpcMethod<json::Value, json::Value> {
  static constexpr std::string_view name = "notification.runtime";
  static constexpr MethodTraits traits = service_query;
};
struct NotificationPending : RpcMethod<json::Value, json::Value> {
  static constexpr std::string_view name = "notification.pending";
  static constexpr MethodTraits traits = service_query;
};
struct NotificationByPlatform : RpcMethod<json::Value, json::Value> {
  static constexpr std::string_view name = "notification.by_platform";
  static constexpr MethodTraits traits = service_query;
};
struct NotificationGet : RpcMethod<json::Value, json::Value> {
  static constexpr std::string_view name = "notification.get";
  static constexpr MethodTraits traits = service_query;
};
struct InboxList : RpcMethod<json::Value, json::Value> {
  static constexpr std::string_view name = "inbox.list";
  static constexpr MethodTraits traits = service_query;
};

}  // namespace tarv::protocol
