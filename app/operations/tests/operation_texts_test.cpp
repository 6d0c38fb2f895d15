// The words for a checked receipt and for a check that could not read it.
#include "operations/operation_texts.hpp"

#include <gtest/gtest.h>

#include "tarv/json/json.hpp"
#include "tarv/protocol/handoff.hpp"

namespace tarv::app::commands {
namespace {

using protocol::OperationState;

// The caller and request ids are fixed because none of the expected sentences contains them;
// method and state are what the rows vary.
protocol::OperationReceipt receipt(std::string method, OperationState state) {
  protocol::OperationReceipt r;
  r.caller_id = "tarv-desktop";
  r.request_id = "5b0e0f0a-3c1d-4f7e-9a2b-0c1d2e3f4a5b";
  r.method = std::move(method);
  r.state = state;
  return r;
}

TEST(ReceiptMessage, EachStateHasItsSentenceWithTheMethodsLabel) {
  struct Case {
    std::string method;
    OperationState state;
    std::string text;
  };
  // Pending and Accepted share one sentence apart from the label. A method without a label of its
  // own, "no.such", gets the general wording for an operation. The handoff.commit row has no
  // stored result, so even Succeeded gives the unsure sentence.
  const Case cases[] = {
      {"session.stop", OperationState::Succeeded, "上次停止运行已完成。"},
      {"session.restore", OperationState::Succeeded, "上次打开会话已完成。"},
      {"session.rename", OperationState::Pending,
       "上次重命名会话已受理，尚未确认完成。请稍候核对，不要重复提交。"},
      {"session.open", OperationState::Accepted,
       "上次启动会话已受理，尚未确认完成。请稍候核对，不要重复提交。"},
      {"session.restart", OperationState::Failed,
       "上次重启 Agent已失败；请核对当前记录后再决定下一步。"},
      {"no.such", OperationState::Unknown,
       "上次执行操作的执行结果尚未确认。请保留原运行并重新同步，不要重复提交。"},
      {"handoff.commit", OperationState::Succeeded,
       "不确定是否已经送到，请先看一眼目标终端，不要重复发送。"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(receipt_message(receipt(c.method, c.state)), c.text) << c.method;
}

// A hand-over's receipt is worded by the delivery it stored: sure only
// when it reached the terminal and Enter was not pressed.
TEST(ReceiptMessage, AHandOverIsWordedByItsStoredDelivery) {
  const std::string sure = "已送到输入框，没有自动按回车；核对后自己发送。";
  const std::string unsure = "不确定是否已经送到，请先看一眼目标终端，不要重复发送。";
  protocol::Handoff forwarded;
  forwarded.operation_state = OperationState::Succeeded;
  forwarded.delivery = "forwarded_to_holder";
  // The copy keeps operation_state at Succeeded, so the delivery is the one thing that can change
  // the sentence.
  auto unconfirmed = forwarded;
  unconfirmed.delivery = "unconfirmed";
  struct Case {
    const char* name;
    std::optional<json::Value> result;
    std::string text;
  };
  // The last value is a JSON string where an object is expected; it must fall back to the unsure
  // sentence like a result that is absent.
  const Case cases[] = {
      {"forwarded to the terminal", json::to_value(forwarded), sure},
      {"delivery unconfirmed", json::to_value(unconfirmed), unsure},
      {"no stored result", std::nullopt, unsure},
      {"an unreadable result", json::Value("forwarded"), unsure},
  };
  for (const auto& c : cases) {
    // Built anew for each row, so a result stored by one row can't reach the next.
    auto r = receipt("handoff.commit", OperationState::Succeeded);
    r.result = c.result;
    EXPECT_EQ(receipt_message(r), c.text) << c.name;
  }
}

TEST(ReceiptMessage, AMissingReceiptIsWordedAsNoProofAndOtherFailuresAsUnreadable) {
  // The missing receipt is recognised from the error's message. Its sentence must not suggest that
  // the operation never happened, since the user might then start it twice.
  protocol::RpcError none;
  none.message = "unknown_request: no receipt";
  EXPECT_EQ(receipt_error_message(client::Error(none)),
            "还没有找到上次操作的确认记录；这不能证明操作未发生。请重新同步并核对原运行，不要"
            "重复启动。");
  protocol::RpcError other;
  other.message = "live_session_limit";
  const std::string unreadable = "暂时无法读取上次操作回执。请先恢复连接，不要重复提交原操作。";
  EXPECT_EQ(receipt_error_message(client::Error(other)), unreadable);
  // This error is built from plain text and not from an RpcError, and still gets the same sentence
  // as an unrelated refusal by the service.
  EXPECT_EQ(receipt_error_message(client::Error("core connection is not ready")), unreadable);
}

TEST(OperationErrorMessage, AFullDiskIsSaidAsSuchWhateverTheOperationsState) {
  // The state travels in the error's data. All three values must give the same text, so the full
  // disk takes precedence over whatever the state would say.
  for (const char* state : {"rejected", "failed", "unknown"}) {
    protocol::RpcError full;
    full.message = "store_write_failed: database or disk is full";
    json::Object data;
    data.set("operation_state", json::Value(state));
    full.data = json::Value(std::move(data));
    EXPECT_EQ(operation_error_message(client::Error(full)), disk_full_text) << state;
  }
  // The counterpart: another message with an empty data object must not be taken for a full disk.
  protocol::RpcError other;
  other.message = "not_found";
  other.data = json::Value(json::Object{});
  EXPECT_NE(operation_error_message(client::Error(other)), disk_full_text);
}

}  // namespace
}  // namespace tarv::app::commands
