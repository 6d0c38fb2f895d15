#include "operations/operation_texts.hpp"

#include <fmt/format.h>

#include "operations/handoff.hpp"
#include "tarv/client/refusal_messages.hpp"
#include "tarv/json/json.hpp"
#include "tarv/protocol/disk_full.hpp"
#include "tarv/protocol/refusal.hpp"

namespace tarv::app::commands {

std::string_view operation_name(std::string_view method) {
  if (method == "session.open") return "启动会话";
  if (method == "session.rename") return "重命名会话";
  if (method == "session.stop") return "停止运行";
  if (method == "session.restart") return "重启 Agent";
  if (method == "session.restore") return "打开会话";
  if (method == "session.archive") return "归档会话";
  if (method == "attention.ack") return "标记已读";
  if (method == "session.remove") return "移除会话记录";
  if (method == "workspace.upsert") return "保存项目";
  if (method == "workspace.remove") return "移除项目";
  if (method == "workspace.reorder") return "调整项目顺序";
  if (method == "session.reorder") return "调整会话顺序";
  if (method == "handoff.commit") return "交接材料";
  return "执行操作";
}

std::string operation_feedback(std::string_view method, protocol::OperationState state) {
  auto name = operation_name(method);
  switch (state) {
    case protocol::OperationState::Accepted:
    case protocol::OperationState::Pending:
      return fmt::format("后台已受理{}，正在等待结果。可核对上次操作回执，请勿重复提交。", name);
    case protocol::OperationState::Succeeded: return fmt::format("{}已完成。", name);
    case protocol::OperationState::Failed:
      return fmt::format("{}已失败，请核对上次操作回执和当前记录。", name);
    case protocol::OperationState::Unknown: break;
  }
  return fmt::format("{}的结果尚未确认。请先核对上次操作回执，不会自动重复执行。", name);
}

bool is_refusal(const client::Error& error) { return error.rpc() && error.rpc()->is_rejected(); }

std::string operation_error_message(const client::Error& error) {
  const auto& rpc = error.rpc();
  if (!rpc) return "操作结果尚未确认。请先核对上次操作回执或重新同步；不会自动重复执行。";
  if (protocol::says_disk_full(rpc->message)) return std::string(disk_full_text);
  if (rpc->is_rejected() || rpc->is_failed()) {
    if (auto refusal = protocol::Refusal::of(rpc->message))
      return std::string(refusals::message(*refusal));
    if (rpc->is_rejected()) return "后台拒绝了这次操作，未执行。请先同步当前记录，再核对所选目标。";
    return "操作执行失败。请检查启动条件或同步当前记录后重试。";
  }
  return "后台尚未确认这次操作的最终结果。请保留当前会话并核对上次操作回执；不会自动重发。";
}

std::string receipt_message(const protocol::OperationReceipt& receipt) {
  const auto name = operation_name(receipt.method);
  switch (receipt.state) {
    case protocol::OperationState::Accepted:
    case protocol::OperationState::Pending:
      return fmt::format("上次{}已受理，尚未确认完成。请稍候核对，不要重复提交。", name);
    case protocol::OperationState::Succeeded:
      // A hand-over is worded by the delivery its receipt stored; one whose
      // result cannot be read is not claimed to have arrived.
      if (receipt.method == "handoff.commit") {
        if (receipt.result)
          if (auto handoff = json::from_value<protocol::Handoff>(*receipt.result))
            return operations::delivery_feedback(*handoff);
        return "不确定是否已经送到，请先看一眼目标终端，不要重复发送。";
      }
      return fmt::format("上次{}已完成。", name);
    case protocol::OperationState::Failed:
      return fmt::format("上次{}已失败；请核对当前记录后再决定下一步。", name);
    case protocol::OperationState::Unknown: break;
  }
  return fmt::format("上次{}的执行结果尚未确认。请保留原运行并重新同步，不要重复提交。", name);
}

std::string receipt_error_message(const client::Error& error) {
  if (const auto& rpc = error.rpc()) {
    if (auto refusal = protocol::Refusal::of(rpc->message);
        refusal && *refusal == protocol::Refusal::UnknownRequest)
      return std::string(refusals::message(*refusal));
  }
  return "暂时无法读取上次操作回执。请先恢复连接，不要重复提交原操作。";
}

}  // namespace tarv::app::commands
