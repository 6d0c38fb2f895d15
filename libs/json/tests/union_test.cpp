// Enumerations and unions: plain names, internally tagged (object and array
// forms, tags by name or position), externally tagged and untagged.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read_helpers.hpp"
#include "sample_records.hpp"

namespace json = tarv::json;
using namespace sample;

namespace {

struct UnionCase {
  std::string text;
  std::string from_value;
  std::string from_bytes;  // message without position
};

template <class T>
void check_both_paths(const std::vector<UnionCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(via_value<T>(c.text), c.from_value) << "value path: " << c.text;
    EXPECT_EQ(via_bytes_message<T>(c.text), c.from_bytes) << "bytes path: " << c.text;
  }
}

TEST(PlainEnum, ByNameAndSingleKeyObject) {
  check_both_paths<OperationState>({
      {R"("pending")", "ok", "ok"},
      {R"("done")",
       "unknown variant `done`, expected one of `accepted`, `pending`, `succeeded`, `failed`, "
       "`unknown`",
       "unknown variant `done`, expected one of `accepted`, `pending`, `succeeded`, `failed`, "
       "`unknown`"},
      {R"("Pending")",
       "unknown variant `Pending`, expected one of `accepted`, `pending`, `succeeded`, `failed`, "
       "`unknown`",
       "unknown variant `Pending`, expected one of `accepted`, `pending`, `succeeded`, `failed`, "
       "`unknown`"},
      {R"({"failed":null})", "ok", "ok"},
      {R"(1)", "invalid type: integer `1`, expected string or map", "expected value"},
      {R"(null)", "invalid type: null, expected string or map", "expected value"},
      {R"({})", "invalid value: map, expected map with a single key",
       "invalid value: map, expected map with a single key"},
      {R"({"failed":null,"pending":null})", "invalid value: map, expected map with a single key",
       "invalid value: map, expected map with a single key"},
  });
  check_both_paths<EndReason>({
      {R"({"host_reboot":null})", "ok", "ok"},
      {R"({"host_reboot":{}})", "ok", "ok"},
      {R"("host_reboot")", "ok", "ok"},
      {R"("reboot")",
       "unknown variant `reboot`, expected one of `holder_exit`, `processes_absent`, "
       "`host_reboot`, `start_failed`",
       "unknown variant `reboot`, expected one of `holder_exit`, `processes_absent`, "
       "`host_reboot`, `start_failed`"},
  });
  check_both_paths<IntegrationSetup>({
      {R"({"manual":null})", "ok", "ok"},
      {R"({"manual":null,"hooks":null})", "invalid value: map, expected map with a single key",
       "invalid value: map, expected map with a single key"},
      {R"("auto")", "unknown variant `auto`, expected one of `hooks`, `launch_extension`, `manual`",
       "unknown variant `auto`, expected one of `hooks`, `launch_extension`, `manual`"},
      {R"(2)", "ok", "ok"},
      {R"(3)", "invalid value: integer `3`, expected variant index 0 <= i < 3",
       "invalid value: integer `3`, expected variant index 0 <= i < 3"},
  });
  EXPECT_EQ(json::from_bytes<IntegrationSetup>("2"), IntegrationSetup::Manual);
  EXPECT_EQ(json::to_text(IntegrationSetup::LaunchExtension), R"("launch_extension")");
}

TEST(TaggedUnion, ObjectForm) {
  check_both_paths<AttentionReason>({
      {R"({"type":"turnFinished","outcome":{"type":"failed","code":"x"}})", "ok", "ok"},
      {R"({"outcome":{"type":"completed"},"type":"turnFinished"})", "ok", "ok"},
      {R"({"type":"permission","extra":1})", "ok", "ok"},
      {R"({"type":"turnFinished"})", "missing field `outcome`", "missing field `outcome`"},
      {R"({"outcome":{"type":"completed"}})", "missing field `type`", "missing field `type`"},
      {R"({"type":"waiting"})",
       "unknown variant `waiting`, expected one of `permission`, `idle`, `turnFinished`",
       "unknown variant `waiting`, expected one of `permission`, `idle`, `turnFinished`"},
      {R"({"type":"TurnFinished"})",
       "unknown variant `TurnFinished`, expected one of `permission`, `idle`, `turnFinished`",
       "unknown variant `TurnFinished`, expected one of `permission`, `idle`, `turnFinished`"},
      {R"({"type":2,"outcome":{"type":0}})", "ok", "ok"},
      {R"({"type":3})", "invalid value: integer `3`, expected variant index 0 <= i < 3",
       "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {R"({"type":true})", "invalid type: boolean `true`, expected variant identifier",
       "invalid type: boolean `true`, expected variant identifier"},
      {R"("idle")",
       "invalid type: string \"idle\", expected internally tagged enum AttentionReason",
       "invalid type: string \"idle\", expected internally tagged enum AttentionReason"},
      {R"({"type":"idle","type":"permission"})", "ok", "duplicate field `type`"},
      {R"({"type":"turnFinished","outcome":{"type":"failed","code":"x"},"outcome":{"type":"completed"}})",
       "ok", "duplicate field `outcome`"},
  });
  check_both_paths<Outcome>({
      {R"({"type":"failed"})", "missing field `code`", "missing field `code`"},
      {R"({"type":"failed","code":5})", "invalid type: integer `5`, expected a string",
       "invalid type: integer `5`, expected a string"},
  });
  auto r =
      json::from_bytes<AttentionReason>(R"({"type":2,"outcome":{"type":"failed","code":"x"}})");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->index(), 2u);
  const auto& outcome = std::get<TurnFinished>(*r).outcome;
  ASSERT_EQ(outcome.index(), 1u);
  EXPECT_EQ(std::get<Failed>(outcome).code, "x");
  EXPECT_EQ(json::to_text(*r), R"({"type":"turnFinished","outcome":{"type":"failed","code":"x"}})");
  EXPECT_EQ(json::write(json::to_value(*r)), json::to_text(*r));
  EXPECT_EQ(json::to_text(AttentionReason{Idle{}}), R"({"type":"idle"})");
  EXPECT_EQ(via_bytes<AttentionReason>("{\"type\":\"idle\",\n\"type\":\"idle\"}"),
            "duplicate field `type` at line 2 column 14");
}

TEST(TaggedUnion, ArrayForm) {
  check_both_paths<AttentionReason>({
      {R"(["idle"])", "ok", "ok"},
      {R"(["turnFinished",{"type":"cancelled"}])", "ok", "ok"},
      {R"(["turnFinished"])",
       "invalid length 0, expected struct variant AttentionReason::TurnFinished with 1 element",
       "invalid length 0, expected struct variant AttentionReason::TurnFinished with 1 element"},
      {R"(["turnFinished",{"type":"cancelled"},1])",
       "invalid length 2, expected 1 element in sequence",
       "invalid length 2, expected 1 element in sequence"},
      {R"(["idle",1])", "invalid length 1, expected 0 elements in sequence",
       "invalid length 1, expected 0 elements in sequence"},
      {R"([])", "missing field `type`", "missing field `type`"},
  });
  auto r =
      json::from_value<AttentionReason>(*json::parse(R"(["turnFinished",{"type":"cancelled"}])"));
  ASSERT_TRUE(r);
  EXPECT_EQ(std::get<TurnFinished>(*r).outcome.index(), 2u);
}

TEST(TaggedUnion, ListsOfUnionsOnBothPaths) {
  const std::string text =
      R"([{"type":"idle"},["permission"],{"outcome":{"type":"unknown"},"type":"turnFinished"},{"type":1}])";
  auto from_bytes = json::from_bytes<std::vector<AttentionReason>>(text);
  auto from_value = json::from_value<std::vector<AttentionReason>>(*json::parse(text));
  ASSERT_TRUE(from_bytes) << from_bytes.error().text();
  ASSERT_TRUE(from_value) << from_value.error().text();
  ASSERT_EQ(from_bytes->size(), 4u);
  EXPECT_EQ(json::to_text(*from_bytes), json::to_text(*from_value));
  EXPECT_EQ(
      json::to_text(*from_bytes),
      R"([{"type":"idle"},{"type":"permission"},{"type":"turnFinished","outcome":{"type":"unknown"}},{"type":"idle"}])");
  EXPECT_EQ(via_bytes<std::vector<AttentionReason>>(R"([{"type":"idle"},{"type":"nope"}])"),
            "unknown variant `nope`, expected one of `permission`, `idle`, `turnFinished` at line "
            "1 column 32");
}

TEST(TaggedUnion, TagByNameOnly) {
  check_both_paths<Node>({
      {R"({"launch":"a","kind":"leaf"})", "ok", "ok"},
      {R"({"kind":0,"launch":"a"})", "invalid type: integer `0`, expected variant identifier",
       "invalid type: integer `0`, expected variant identifier"},
      {R"({"kind":"tab"})", "unknown variant `tab`, expected `leaf` or `split`",
       "unknown variant `tab`, expected `leaf` or `split`"},
      {R"({"kind":"split","children":[{"launch":"a"},{"launch":5}]})",
       "invalid type: integer `5`, expected a string",
       "invalid type: integer `5`, expected a string"},
  });
  EXPECT_EQ(via_bytes<Node>(R"({"kind":0,"launch":"a"})"),
            "invalid type: integer `0`, expected variant identifier at line 1 column 23");
}

TEST(UntaggedUnion, TriedInOrder) {
  auto notice = json::from_bytes<CoreFact>(R"({"kind":"size_owner","remote":true})");
  ASSERT_TRUE(notice);
  ASSERT_EQ(notice->index(), 0u);
  EXPECT_EQ(std::get<CoreNotice>(*notice).index(), 1u);
  auto rejected = json::from_bytes<CoreFact>(R"({"kind":"input_rejected","remote":true})");
  ASSERT_TRUE(rejected);
  EXPECT_EQ(std::get<CoreNotice>(*rejected).index(), 0u);
  auto facts = json::from_value<CoreFact>(*json::parse(R"({"cols":80,"rows":24})"));
  ASSERT_TRUE(facts);
  ASSERT_EQ(facts->index(), 1u);
  EXPECT_EQ(std::get<DisplayFacts>(*facts).cols, 80);
  auto other = json::from_bytes<CoreFact>(R"({"b":1,"a":[true]})");
  ASSERT_TRUE(other);
  ASSERT_EQ(other->index(), 2u);
  EXPECT_EQ(json::write(std::get<json::Value>(*other)), R"({"b":1,"a":[true]})");
  EXPECT_EQ(json::to_text(*other), R"({"b":1,"a":[true]})");
  EXPECT_EQ(json::to_text(*facts), R"({"cols":80,"rows":24})");
  check_both_paths<Strict>({
      {R"({"cols":1,"rows":2})", "ok", "ok"},
      {R"({"cols":1})", "data did not match any variant of untagged enum Strict",
       "data did not match any variant of untagged enum Strict"},
      {R"("x")", "data did not match any variant of untagged enum Strict",
       "data did not match any variant of untagged enum Strict"},
  });
  EXPECT_EQ(via_bytes<Strict>(R"({"cols":1})"),
            "data did not match any variant of untagged enum Strict at line 1 column 10");
  // Syntax errors inside the value are still syntax errors.
  EXPECT_EQ(via_bytes<Strict>(R"({"cols":1,})"), "trailing comma at line 1 column 11");
}

TEST(ExternalUnion, NamesAndData) {
  check_both_paths<Command>({
      {R"("stop")", "ok", "ok"},
      {R"({"stop":null})", "ok", "ok"},
      {R"({"resize":{"cols":80,"rows":24}})", "ok", "ok"},
      {R"({"say":"hi"})", "ok", "ok"},
      {R"({"resize":{"cols":80}})", "missing field `rows`", "missing field `rows`"},
      {R"("jump")", "unknown variant `jump`, expected one of `stop`, `resize`, `say`",
       "unknown variant `jump`, expected one of `stop`, `resize`, `say`"},
      {R"({"stop":null,"say":"x"})", "invalid value: map, expected map with a single key",
       "invalid value: map, expected map with a single key"},
      {R"(5)", "invalid type: integer `5`, expected string or map", "expected value"},
  });
  EXPECT_EQ(json::to_text(Command{Stop{}}), R"("stop")");
  EXPECT_EQ(json::to_text(Command{Resize{80, 24}}), R"({"resize":{"cols":80,"rows":24}})");
  EXPECT_EQ(json::to_text(Command{std::string("hi")}), R"({"say":"hi"})");
  auto r = json::from_bytes<Command>(R"({"resize":{"cols":80,"rows":24}})");
  ASSERT_TRUE(r);
  EXPECT_EQ(std::get<Resize>(*r).rows, 24);
}

}  // namespace
