#pragma once
// The words of state-changing operations: each method's label, the status
// text for a reply's operation state, and the text for a failed call
// (a refusal's own sentence when the service named one).

#include <string>
#include <string_view>

#include "tarv/client/error.hpp"
#include "tarv/protocol/operation_receipt.hpp"

namespace tarv::app::commands {

// A call that failed because the disk is full: the service could not
// record its outcome; what it had stored before is kept.
inline constexpr std::string_view disk_full_text =
    "磁盘已满，后台无法记下这次操作的结果。请清理磁盘空间后核对并重试；已保存的内容不受影响。";

std::string_view operation_name(std::string_view method);
std::string operation_feedback(std::string_view method, protocol::OperationState state);
std::string operation_error_message(const client::Error& error);
// The sentence for a stored receipt the user asked to check.
std::string receipt_message(const protocol::OperationReceipt& receipt);
// The sentence when reading the receipt itself failed.
std::string receipt_error_message(const client::Error& error);
// A service refusal: the operation is settled, nothing changed.
bool is_refusal(const client::Error& error);

}  // namespace tarv::app::commands
