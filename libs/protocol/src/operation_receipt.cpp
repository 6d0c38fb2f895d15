#include "tarv/protocol/operation_receipt.hpp"

#include <utility>

#include "tarv/protocol/method_catalogue.hpp"

namespace tarv::protocol {

const json::EnumDescriptor& json_enum(json::Tag<OperationState>) {
  static const auto d = json::Enum<OperationState>("OperationState")
                            .value(OperationState::Accepted, "accepted")
                            .value(OperationState::Pending, "pending")
                            .value(OperationState::Succeeded, "succeeded")
                            .value(OperationState::Failed, "failed")
                            .value(OperationState::Unknown, "unknown")
                            .build();
  return d;
}

std::string_view receipt_status_text(OperationState state) {
  switch (state) {
    case OperationState::Accepted:
    case OperationState::Pending: return "后台已接收上次操作，尚未确认最终结果。";
    case OperationState::Succeeded: return "上次操作已在后台确认完成，请刷新核对当前状态。";
    case OperationState::Failed: return "上次操作已确认失败，详细诊断中可查看原因。";
    case OperationState::Unknown: break;
  }
  return "上次操作结果仍未知，请先核对当前状态；未自动重试。";
}

const json::RecordDescriptor& json_record(json::Tag<OperationReceipt>) {
  static const auto d = json::Record<OperationReceipt>("OperationReceipt")
                            .field("caller_id", &OperationReceipt::caller_id)
                            .field("request_id", &OperationReceipt::request_id)
                            .field("method", &OperationReceipt::method)
                            .field("payload_hash", &OperationReceipt::payload_hash)
                            .field("state", &OperationReceipt::state)
                            .field("result", &OperationReceipt::result)
                            .field("error", &OperationReceipt::error)
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<OperationRef>) {
  static const auto d = json::Record<OperationRef>("OperationRef")
                            .field("caller_id", &OperationRef::caller_id)
                            .field("request_id", &OperationRef::request_id)
                            .build();
  return d;
}

std::string receipt_diagnosis_text(const OperationReceipt& receipt) {
  return json::to_text(receipt, json::Style::Pretty);
}

std::expected<json::Value, std::string> with_receipt_keys(json::Value params,
                                                          std::string_view request_id) {
  if (!params.is_object()) return std::unexpected(std::string(params_not_object_text));
  params.as_object().set("caller_id", json::Value(desktop_caller_id));
  params.as_object().set("request_id", json::Value(request_id));
  return params;
}

namespace {

std::string_view state_name(OperationState state) {
  const auto& entries = json_enum(json::Tag<OperationState>{}).entries();
  for (const auto& e : entries)
    if (e.value == static_cast<std::int64_t>(state)) return e.name;
  return "unknown";
}

json::Value state_data(std::string_view state) {
  json::Object data;
  data.set("operation_state", json::Value(state));
  return json::Value(std::move(data));
}

}  // namespace

json::Value operation_error_data(std::string_view method, const json::Value& params,
                                 std::string_view error_message, const ReceiptLookup& lookup) {
  if (!is_receipt_keyed(method) || !lookup) return state_data("unknown");
  const json::Value* caller = params.find("caller_id");
  const json::Value* request = params.find("request_id");
  if (!caller || !caller->is_string() || !request || !request->is_string())
    return state_data("unknown");
  auto stored = lookup(caller->as_string(), request->as_string());
  if (!stored) return state_data("unknown");
  // Nothing stored: the request was refused before anything was recorded.
  if (!*stored) return state_data("rejected");
  const std::string_view state = state_name(**stored);
  if (error_message.starts_with("request_conflict")) {
    json::Value data = state_data("rejected");
    data.as_object().set("original_operation_state", json::Value(state));
    return data;
  }
  return state_data(state);
}

}  // namespace tarv::protocol
