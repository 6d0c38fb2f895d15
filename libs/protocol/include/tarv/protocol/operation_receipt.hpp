#pragma once
// Receipts make state-changing operations safe to settle after a lost
// reply: the caller names each operation with (caller_id, request_id), the
// service stores what became of it, and "operation.get" reads it back.
// Nothing that changes state is ever sent twice automatically.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tarv/json/json.hpp"

namespace tarv::protocol {

// The caller id the desktop uses for every operation.
inline constexpr std::string_view desktop_caller_id = "tarv-desktop";

enum class OperationState { Accepted, Pending, Succeeded, Failed, Unknown };
const json::EnumDescriptor& json_enum(json::Tag<OperationState>);

// The settings window's status line for a receipt in this state.
std::string_view receipt_status_text(OperationState state);

struct OperationReceipt {
  std::string caller_id;
  std::string request_id;
  std::string method;
  std::string payload_hash;  // opaque to clients
  OperationState state = OperationState::Unknown;
  std::optional<json::Value> result;  // written as null when none
  std::optional<std::string> error;   // written as null when none
  friend bool operator==(const OperationReceipt&, const OperationReceipt&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<OperationReceipt>);

// The params of "operation.get".
struct OperationRef {
  std::string caller_id;
  std::string request_id;
  friend bool operator==(const OperationRef&, const OperationRef&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<OperationRef>);

// The receipt as the raw diagnosis text: indented, all seven keys.
std::string receipt_diagnosis_text(const OperationReceipt& receipt);

inline constexpr std::string_view params_not_object_text = "operation_params_must_be_an_object";

// The desktop's receipt-backed request: the params (already a JSON value)
// must be an object; "caller_id" and "request_id" are set in it, replacing
// whatever stood there.
std::expected<json::Value, std::string> with_receipt_keys(json::Value params,
                                                          std::string_view request_id);

// ---- the "data" of an error of a method's execution (service side) ----

// Where a receipt-keyed request's stored receipt stands. nullopt: none is
// stored for that caller and request; an error: the look-up failed.
using ReceiptLookup = std::function<std::expected<std::optional<OperationState>, std::string>(
    std::string_view caller_id, std::string_view request_id)>;

// {"operation_state": ...} and, for a request conflict, the state of the
// stored operation as "original_operation_state". Only the receipt-keyed
// methods whose params carry both ids as strings consult the store;
// everything else reports "unknown".
json::Value operation_error_data(std::string_view method, const json::Value& params,
                                 std::string_view error_message, const ReceiptLookup& lookup);

}  // namespace tarv::protocol
