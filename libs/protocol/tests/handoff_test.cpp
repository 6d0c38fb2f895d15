#include "tarv/protocol/handoff.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "outcome.hpp"
#include "record_text.hpp"

namespace tarv::protocol {
namespace {

using record_text::read_outcome;
using record_text::value_of;

const std::string started =
    R"({"operation_state":"unknown","session_id":"s","launch_id":"l","preview_digest":"d",)"
    R"("delivery":"unconfirmed","agent_acceptance":"unconfirmed","submitted":false,"request_id":"r"})";

TEST(HandoffRecords, Writing) {
  EXPECT_EQ(json::to_text(HandoffPrepareParams{"s", "l", 3, "hi"}),
            R"({"session_id":"s","launch_id":"l","viewer_channel":3,"text":"hi"})");
  EXPECT_EQ(json::to_text(HandoffCommitParams{"tarv-desktop", "r", {"s", "l", 3, "hi"}, "d"}),
            R"({"caller_id":"tarv-desktop","request_id":"r","session_id":"s","launch_id":"l",)"
            R"("viewer_channel":3,"text":"hi","preview_digest":"d"})");
  Handoff h = value_of<Handoff>(started);
  EXPECT_EQ(json::to_text(h), started);
  h.operation_state = OperationState::Succeeded;
  h.delivery = "forwarded_to_holder";
  h.pty_write = "unconfirmed";
  h.bytes_forwarded = 14;
  EXPECT_EQ(value_of<Handoff>(json::to_text(h)), h);
}

TEST(HandoffRecords, Reading) {
  struct Case {
    std::string name;
    std::string actual;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"prepare without text",
       read_outcome<HandoffPrepareParams>(
           R"({"session_id":"s","launch_id":"l","viewer_channel":1})"),
       "ok"},
      {"prepare channel too big",
       read_outcome<HandoffPrepareParams>(
           R"({"session_id":"s","launch_id":"l","viewer_channel":4294967296})"),
       "invalid value: integer `4294967296`, expected u32"},
      {"preview needs all five",
       read_outcome<HandoffPreview>(
           R"({"session_id":"s","launch_id":"l","preview":"p","preview_digest":"d"})"),
       "missing field `delivery_semantics`"},
      {"first eight only", read_outcome<Handoff>(started), "ok"},
      {"null bytes",
       read_outcome<Handoff>(started.substr(0, started.size() - 1) + R"(,"bytes_forwarded":null})"),
       "ok"},
      {"free strings",
       read_outcome<Handoff>(
           R"({"operation_state":"succeeded","session_id":"s","launch_id":"l","preview_digest":"d",)"
           R"("delivery":"teleported","agent_acceptance":"maybe","submitted":false,"request_id":"r","pty_write":"new"})"),
       "ok"},
      {"commit without digest",
       read_outcome<HandoffCommitParams>(
           R"({"caller_id":"c","request_id":"r","session_id":"s","launch_id":"l","viewer_channel":1})"),
       "missing field `preview_digest`"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
  EXPECT_EQ(
      value_of<HandoffPrepareParams>(R"({"session_id":"s","launch_id":"l","viewer_channel":1})")
          .text,
      "");
  Handoff h = value_of<Handoff>(started);
  EXPECT_FALSE(h.pty_write || h.bytes_forwarded || h.reason);
}

TEST(HandoffText, ChecksInOrder) {
  struct Case {
    std::string name;
    std::string text;
    std::string expected;  // "ok" or the refusal code
  };
  const std::vector<Case> cases = {
      {"plain", "git status\n", "ok"},
      {"tab and line feed", "a\tb\nc", "ok"},
      {"exactly the budget", std::string(65536, 'a'), "ok"},
      {"one byte over", std::string(65537, 'a'), "handoff_material_budget"},
      {"over budget beats control", std::string(65537, '\r'), "handoff_material_budget"},
      {"carriage return", "a\r\nb", "handoff_unsafe_control_character"},
      {"escape", "a\x1b[2Jb", "handoff_unsafe_control_character"},
      {"nul", std::string("a\0b", 3), "handoff_unsafe_control_character"},
      {"delete", "a\x7f", "handoff_unsafe_control_character"},
      {"C1 control", "a\u0085b", "handoff_unsafe_control_character"},
      {"C1 upper end", "a\u009fb", "handoff_unsafe_control_character"},
      {"after C1", "a\u00a0b", "ok"},
      {"empty", "", "handoff_material_required"},
      {"spaces and line feeds", "  \n \n\t", "handoff_material_required"},
      {"ideographic space", "\u3000", "handoff_material_required"},
      {"control beats blank", " \r ", "handoff_unsafe_control_character"},
  };
  for (const auto& c : cases) {
    auto refusal = handoff_text_refusal(c.text);
    EXPECT_EQ(refusal ? std::string(*refusal) : std::string("ok"), c.expected) << c.name;
  }
}

TEST(HandoffRecords, OnlyAForwardedUnsubmittedHandoffIsDelivered) {
  Handoff h = value_of<Handoff>(started);
  EXPECT_FALSE(handoff_delivered(h));
  h.operation_state = OperationState::Succeeded;
  EXPECT_FALSE(handoff_delivered(h));
  h.delivery = "forwarded_to_holder";
  EXPECT_TRUE(handoff_delivered(h));
  h.submitted = true;
  EXPECT_FALSE(handoff_delivered(h));
}

TEST(HandoffRecords, ParameterReaders) {
  using testing::outcome;
  using testing::Via;
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::vector<Case> prepare{
      {R"({"session_id":"s","launch_id":"l","viewer_channel":3,"text":"hi"})", "ok"},
      {R"({"text":"hi","viewer_channel":3,"launch_id":"l","session_id":"s","extra":[1]})", "ok"},
      {R"({"launch_id":"l","viewer_channel":3})", "missing field `session_id`"},
      {R"({"session_id":"s","launch_id":"l","viewer_channel":"3"})",
       R"(invalid type: string "3", expected u32)"},
      {R"({"session_id":"s","launch_id":"l","viewer_channel":-1})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"session_id":"s","launch_id":"l","viewer_channel":3,"text":null})",
       "invalid type: null, expected a string"},
      {R"(["s","l",3])", "ok"},
      {R"(["s","l",3,"hi"])", "ok"},
      {R"(["s","l"])", "invalid length 2, expected struct HandoffPrepareParams with 4 elements"},
      {R"(["s","l",3,"hi",5])", "invalid length 5, expected fewer elements in array"},
      {"true", "invalid type: boolean `true`, expected struct HandoffPrepareParams"},
  };
  for (const auto& c : prepare)
    EXPECT_EQ(outcome<HandoffPrepareParams>(c.input), c.expected) << c.input;
  EXPECT_EQ(value_of<HandoffPrepareParams>(R"(["s","l",3])"),
            (HandoffPrepareParams{"s", "l", 3, ""}));

  const std::string all =
      R"({"caller_id":"c","request_id":"r","session_id":"s","launch_id":"l","viewer_channel":3,"text":"hi","preview_digest":"d"})";
  const std::vector<Case> commit{
      {all, "ok"},
      {R"({"preview_digest":"d","text":"hi","viewer_channel":3,"launch_id":"l","session_id":"s","request_id":"r","caller_id":"c","x":1})",
       "ok"},
      {R"({"caller_id":"c","request_id":"r","launch_id":"l","viewer_channel":3,"preview_digest":"d"})",
       "missing field `session_id`"},
      {R"({"request_id":"r","launch_id":"l","viewer_channel":3,"preview_digest":"d"})",
       "missing field `caller_id`"},
      {R"({"caller_id":"c","launch_id":"l","viewer_channel":3})", "missing field `request_id`"},
      {R"({"caller_id":"c","request_id":"r","launch_id":"l","viewer_channel":3})",
       "missing field `preview_digest`"},
      {R"({"caller_id":"c","request_id":"r","session_id":"s","launch_id":"l","viewer_channel":4294967296,"preview_digest":"d"})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"(["c","r","s","l",3,"hi","d"])",
       "invalid type: sequence, expected struct HandoffCommitParams"},
  };
  for (const auto& c : commit)
    EXPECT_EQ(outcome<HandoffCommitParams>(c.input), c.expected) << c.input;
  const HandoffCommitParams expected{"c", "r", {"s", "l", 3, "hi"}, "d"};
  EXPECT_EQ(value_of<HandoffCommitParams>(all), expected);
  EXPECT_EQ(json::to_text(expected), all);
  // Read from bytes, a repeated key of the embedded part is still refused.
  EXPECT_EQ(
      outcome<HandoffCommitParams>(
          R"({"caller_id":"c","request_id":"r","session_id":"s","session_id":"t","launch_id":"l","viewer_channel":3,"preview_digest":"d"})",
          Via::Bytes)
          .substr(0, 26),
      "duplicate field `session_i");
}

TEST(HandoffRecords, PreviewWriting) {
  EXPECT_EQ(json::to_text(HandoffPreview{"s", "l", "hi", std::string(64, 'a'),
                                         std::string(paste_only_semantics)}),
            R"({"session_id":"s","launch_id":"l","preview":"hi","preview_digest":")" +
                std::string(64, 'a') +
                R"(","delivery_semantics":"paste_only_no_submit_or_agent_execution_ack"})");
}

TEST(HandoffRecords, RoundTripOfGeneratedValues) {
  std::mt19937 rng(3);
  const std::vector<std::string> pool{"", "s", "línea\nzwei", "\t\"\\", "長い文字列"};
  const auto text = [&] { return pool[rng() % pool.size()]; };
  for (int i = 0; i < 100; ++i) {
    const HandoffPrepareParams prepare{text(), text(), static_cast<std::uint32_t>(rng()), text()};
    const HandoffPreview preview{text(), text(), text(), text(), text()};
    const HandoffCommitParams commit{text(), text(), prepare, text()};
    EXPECT_EQ(value_of<HandoffPrepareParams>(json::to_text(prepare)), prepare);
    EXPECT_EQ(value_of<HandoffPreview>(json::to_text(json::to_value(preview))), preview);
    EXPECT_EQ(value_of<HandoffCommitParams>(json::to_text(commit)), commit);
    auto from_bytes = json::from_bytes<HandoffCommitParams>(json::to_text(commit));
    ASSERT_TRUE(from_bytes) << from_bytes.error().text();
    EXPECT_EQ(*from_bytes, commit);
  }
}

}  // namespace
}  // namespace tarv::protocol
