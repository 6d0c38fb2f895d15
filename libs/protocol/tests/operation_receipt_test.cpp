#include "tarv/protocol/operation_receipt.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_text.hpp"

namespace tarv::protocol {
namespace {

constexpr std::string_view receipt_text =
    R"({"caller_id":"tarv-desktop","request_id":"r1","method":"session.stop","payload_hash":"ab",)"
    R"("state":"succeeded","result":{"ok":true},"error":null})";

TEST(OperationReceiptRecord, Reading) {
  struct Case {
    std::string name;
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"full", std::string(receipt_text), "ok"},
      {"nulls",
       R"({"caller_id":"c","request_id":"r","method":"m","payload_hash":"h","state":"failed","result":null,"error":null})",
       "ok"},
      {"absent result and error",
       R"({"caller_id":"c","request_id":"r","method":"m","payload_hash":"h","state":"pending"})",
       "ok"},
      {"unknown key",
       R"({"caller_id":"c","request_id":"r","method":"m","payload_hash":"h","state":"accepted","x":1})",
       "ok"},
      {"no state", R"({"caller_id":"c","request_id":"r","method":"m","payload_hash":"h"})",
       "missing field `state`"},
      {"other state",
       R"({"caller_id":"c","request_id":"r","method":"m","payload_hash":"h","state":"rejected"})",
       "unknown variant `rejected`, expected one of `accepted`, `pending`, `succeeded`, `failed`, "
       "`unknown`"},
      {"capitalised state",
       R"({"caller_id":"c","request_id":"r","method":"m","payload_hash":"h","state":"Failed"})",
       "unknown variant `Failed`, expected one of `accepted`, `pending`, `succeeded`, `failed`, "
       "`unknown`"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(record_text::read_outcome<OperationReceipt>(c.text), c.expected) << c.name;

  const auto nulls = record_text::value_of<OperationReceipt>(cases[1].text);
  EXPECT_FALSE(nulls.result);
  EXPECT_FALSE(nulls.error);
}

TEST(OperationReceiptRecord, WrittenWithNulls) {
  OperationReceipt r{"tarv-desktop",          "r1",         "session.stop", "ab",
                     OperationState::Unknown, std::nullopt, std::nullopt};
  EXPECT_EQ(
      json::to_text(r),
      R"({"caller_id":"tarv-desktop","request_id":"r1","method":"session.stop","payload_hash":"ab",)"
      R"("state":"unknown","result":null,"error":null})");
  EXPECT_EQ(json::to_text(OperationRef{"tarv-desktop", "r1"}),
            R"({"caller_id":"tarv-desktop","request_id":"r1"})");
}

TEST(OperationReceiptRecord, DiagnosisIsIndented) {
  OperationReceipt r{"tarv-desktop",         "r1",         "session.stop",     "ab",
                     OperationState::Failed, std::nullopt, std::string("boom")};
  EXPECT_EQ(receipt_diagnosis_text(r),
            "{\n"
            "  \"caller_id\": \"tarv-desktop\",\n"
            "  \"request_id\": \"r1\",\n"
            "  \"method\": \"session.stop\",\n"
            "  \"payload_hash\": \"ab\",\n"
            "  \"state\": \"failed\",\n"
            "  \"result\": null,\n"
            "  \"error\": \"boom\"\n"
            "}");
}

TEST(OperationReceiptRecord, StatusTexts) {
  const std::string open = "后台已接收上次操作，尚未确认最终结果。";
  EXPECT_EQ(receipt_status_text(OperationState::Accepted), open);
  EXPECT_EQ(receipt_status_text(OperationState::Pending), open);
  EXPECT_EQ(receipt_status_text(OperationState::Succeeded),
            "上次操作已在后台确认完成，请刷新核对当前状态。");
  EXPECT_EQ(receipt_status_text(OperationState::Failed),
            "上次操作已确认失败，详细诊断中可查看原因。");
  EXPECT_EQ(receipt_status_text(OperationState::Unknown),
            "上次操作结果仍未知，请先核对当前状态；未自动重试。");
}

TEST(ReceiptKeys, SetInObjectParams) {
  json::Object params;
  params.set("launch_id", json::Value("l1"));
  params.set("request_id", json::Value("stale"));
  auto keyed = with_receipt_keys(json::Value(params), "r-9");
  ASSERT_TRUE(keyed);
  EXPECT_EQ(json::to_text(*keyed),
            R"({"launch_id":"l1","request_id":"r-9","caller_id":"tarv-desktop"})");
  auto refused = with_receipt_keys(json::Value(json::Array{}), "r-9");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "operation_params_must_be_an_object");
}

struct DataCase {
  std::string name;
  std::string method;
  std::string params;
  std::string message;
  // What the store holds for (c, r): "none", "fail" or a state.
  std::string stored;
  std::string expected;
};

TEST(OperationErrorData, Table) {
  const std::string ids = R"({"caller_id":"c","request_id":"r","launch_id":"l"})";
  const std::vector<DataCase> cases = {
      {"no receipt", "session.stop", ids, "unknown_launch", "none",
       R"({"operation_state":"rejected"})"},
      {"pending", "session.stop", ids, "busy", "pending", R"({"operation_state":"pending"})"},
      {"not keyed", "files.list", ids, "path_outside_workspace", "pending",
       R"({"operation_state":"unknown"})"},
      {"conflict", "session.stop", ids, "request_conflict: other params", "succeeded",
       R"({"operation_state":"rejected","original_operation_state":"succeeded"})"},
      {"look-up failed", "handoff.commit", ids, "x", "fail", R"({"operation_state":"unknown"})"},
      {"ids missing", "session.stop", R"({"launch_id":"l"})", "x", "none",
       R"({"operation_state":"unknown"})"},
      {"id not a string", "session.stop", R"({"caller_id":"c","request_id":7})", "x", "none",
       R"({"operation_state":"unknown"})"},
      {"service-only keyed", "session.dismiss", ids, "x", "failed",
       R"({"operation_state":"failed"})"},
      // The desktop sends it with receipt keys, but the service keeps no state
      // for its errors.
      {"desktop receipt only", "worktree.create", ids, "x", "failed",
       R"({"operation_state":"unknown"})"},
  };
  for (const auto& c : cases) {
    ReceiptLookup lookup =
        [&](std::string_view caller,
            std::string_view request) -> std::expected<std::optional<OperationState>, std::string> {
      EXPECT_EQ(caller, "c");
      EXPECT_EQ(request, "r");
      if (c.stored == "fail") return std::unexpected(std::string("database is locked"));
      if (c.stored == "none") return std::nullopt;
      return record_text::value_of<OperationState>("\"" + c.stored + "\"");
    };
    auto params = json::parse(c.params);
    ASSERT_TRUE(params);
    EXPECT_EQ(json::to_text(operation_error_data(c.method, *params, c.message, lookup)), c.expected)
        << c.name;
  }
}

}  // namespace
}  // namespace tarv::protocol
