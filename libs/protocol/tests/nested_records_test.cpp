// How the desktop reads the small tagged and nested records that travel
// inside bigger payloads: attention reasons, outcomes, turn tokens,
// physical ends and stashes inside a session update, and the service's
// notices inside a facts payload. A session update is tagged, so these are
// read from a value taken whole first; the probe below reproduces that.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "tarv/domain/attention_reason.hpp"
#include "tarv/domain/outcome.hpp"
#include "tarv/domain/physical_end.hpp"
#include "tarv/domain/stash.hpp"
#include "tarv/domain/turn_token.hpp"
#include "tarv/json/json.hpp"
#include "tarv/protocol/facts.hpp"

namespace nested_probe {

namespace json = tarv::json;

// {"kind":"probe","value":<T>}: the value is read from a buffered copy, as
// the records inside a session update are.
template <class T>
struct Probe {
  T value{};
};
template <class T>
const json::RecordDescriptor& json_record(json::Tag<Probe<T>>) {
  static const auto d = json::Record<Probe<T>>("Probe").field("value", &Probe<T>::value).build();
  return d;
}
template <class T>
struct Tagged : std::variant<Probe<T>> {
  using std::variant<Probe<T>>::variant;
};
template <class T>
const json::UnionDescriptor& json_union(json::Tag<Tagged<T>>) {
  static const auto d = json::TaggedUnion<Tagged<T>>("Probe", "kind").variant("probe").build();
  return d;
}

}  // namespace nested_probe

namespace tarv::protocol {
namespace {

namespace domain = tarv::domain;
using nested_probe::Tagged;

// "ok" or the error text of reading `text` as the nested record.
template <class T>
std::string nested(const std::string& text) {
  auto v = json::parse(R"({"kind":"probe","value":)" + text + "}");
  if (!v) return "parse: " + v.error().text();
  auto r = json::from_value<Tagged<T>>(*v);
  return r ? "ok" : r.error().text();
}

template <class T>
T nested_value(const std::string& text) {
  auto r = json::from_value<Tagged<T>>(*json::parse(R"({"kind":"probe","value":)" + text + "}"));
  EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().text());
  return r ? std::get<0>(*r).value : T{};
}

struct NestedCase {
  std::string input;
  std::string expected;
};

template <class T>
void check(const std::vector<NestedCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(nested<T>(c.input), c.expected) << c.input;
}

TEST(NestedRecords, AttentionReason) {
  using R = domain::AttentionReason;
  check<R>({
      {R"({"type": "turnFinished", "outcome": {"type": "failed", "code": "x"}})", "ok"},
      {R"({"outcome": {"type": "completed"}, "type": "turnFinished"})", "ok"},
      {R"({"type": "permission", "extra": 1})", "ok"},
      {R"({"type": "turnFinished"})", "missing field `outcome`"},
      {R"({"outcome": {"type": "completed"}})", "missing field `type`"},
      {R"({"type": "waiting"})",
       "unknown variant `waiting`, expected one of `permission`, `elicitation`, `idle`, "
       "`turnFinished`, "
       "`terminalBell`, `terminalNotification`"},
      {R"({"type": "TurnFinished"})",
       "unknown variant `TurnFinished`, expected one of `permission`, `elicitation`, `idle`, "
       "`turnFinished`, "
       "`terminalBell`, `terminalNotification`"},
      {R"(["idle"])", "ok"},
      {R"(["turnFinished", {"type": "cancelled"}])", "ok"},
      {R"(["turnFinished"])",
       "invalid length 0, expected struct variant AttentionReason::TurnFinished with 1 element"},
      {R"([])", "missing field `type`"},
      {R"("idle")",
       R"(invalid type: string "idle", expected internally tagged enum AttentionReason)"},
  });
  EXPECT_EQ(
      nested_value<R>(R"({"type": "turnFinished", "outcome": {"type": "failed", "code": "x"}})"),
      R::turn_finished(domain::Outcome::failed("x")));
  EXPECT_EQ(nested_value<R>(R"(["turnFinished", {"type": "cancelled"}])"),
            R::turn_finished(domain::Outcome::cancelled()));
  EXPECT_EQ(nested_value<R>(R"(["idle"])"), R::idle());
}

TEST(NestedRecords, Outcome) {
  check<domain::Outcome>({
      {R"({"type": "failed"})", "missing field `code`"},
      {R"({"type": "failed", "code": 5})", "invalid type: integer `5`, expected a string"},
      {R"(["failed"])", "invalid length 0, expected struct variant Outcome::Failed with 1 element"},
      {R"(["failed", "x"])", "ok"},
      {R"(["unknown"])", "ok"},
  });
}

TEST(NestedRecords, TurnTokenPhysicalEndAndStash) {
  check<domain::TurnToken>({
      {R"({"launchID": "l", "sequence": 3})", "ok"},
      {R"({"launch_id": "l", "sequence": 3})", "missing field `launchID`"},
      {R"(["l", 3])", "invalid length 2, expected struct TurnToken with 3 elements"},
      {R"(["l", 3, null])", "ok"},
      {R"(["l", 3, null, 4])", "invalid length 4, expected 3 elements in sequence"},
  });
  check<domain::PhysicalEnd>({
      {R"({"launch_id": "l", "reason": {"host_reboot": null}, "observed_at_ms": 1})", "ok"},
      {R"({"launch_id": "l", "reason": "host_reboot", "observed_at_ms": 1})", "ok"},
      {R"({"launch_id": "l", "reason": {"host_reboot": {}}, "observed_at_ms": 1})", "ok"},
      {R"({"launch_id": "l", "reason": {"host_reboot": {"x": 1}}, "observed_at_ms": 1})",
       "invalid length 1, expected 0 elements in map"},
      {R"({"launch_id": "l", "reason": "reboot", "observed_at_ms": 1})",
       "unknown variant `reboot`, expected one of `holder_exit`, `processes_absent`, "
       "`host_reboot`, `start_failed`"},
      {R"({"launch_id": "l", "reason": 1, "observed_at_ms": 1})",
       "invalid type: integer `1`, expected string or map"},
      {R"(["l", "start_failed", 1])", "ok"},
      {R"(["l", "start_failed"])", "invalid length 2, expected struct PhysicalEnd with 3 elements"},
  });
  EXPECT_EQ(nested_value<domain::PhysicalEnd>(
                R"({"launch_id": "l", "reason": {"host_reboot": null}, "observed_at_ms": 1})"),
            nested_value<domain::PhysicalEnd>(
                R"({"launch_id": "l", "reason": "host_reboot", "observed_at_ms": 1})"));
  check<domain::Stash>({
      {R"({"at_ms": 1})", "ok"},
      {R"({"until_ms": 2})", "missing field `at_ms`"},
      {R"([1])", "invalid length 1, expected struct Stash with 2 elements"},
      {R"([1, null])", "ok"},
      {R"([1, null, 3])", "invalid length 3, expected 2 elements in sequence"},
  });
  EXPECT_EQ(nested_value<domain::Stash>(R"({"at_ms": 1})"), (domain::Stash{1, std::nullopt}));
}

TEST(NestedRecords, CoreNoticeInAFactsPayload) {
  check<CoreNotice>({
      {R"({"kind": "size_owner", "remote": true})", "ok"},
      {R"({"kind": "input_rejected", "remote": true})", "ok"},
      {R"({"kind": "size_owner"})", "missing field `remote`"},
      {R"({"kind": "direct"})", "ok"},
      {R"({"kind": 3})", "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {R"(["size_owner"])",
       "invalid length 0, expected struct variant CoreNotice::SizeOwner with 1 element"},
      {R"(["size_owner", true])", "ok"},
      {R"(["size_owner", true, 1])", "invalid length 2, expected 1 element in sequence"},
      {R"(5)", "invalid type: integer `5`, expected internally tagged enum CoreNotice"},
  });
  // As a core fact, a notice that does not read falls through to the later
  // forms instead of failing.
  auto fact = read_core_fact(R"({"kind": "input_rejected", "remote": true})");
  ASSERT_TRUE(fact);
  ASSERT_TRUE(std::holds_alternative<CoreNotice>(*fact));
  EXPECT_TRUE(std::holds_alternative<InputRejected>(std::get<CoreNotice>(*fact)));
  auto owner = read_core_fact(R"({"kind": "size_owner", "remote": true})");
  ASSERT_TRUE(owner);
  EXPECT_TRUE(std::get<SizeOwner>(std::get<CoreNotice>(*owner)).remote);
  auto odd = read_core_fact(R"({"kind": "size_owner"})");
  ASSERT_TRUE(odd);
  EXPECT_TRUE(std::holds_alternative<json::Value>(*odd));
}

}  // namespace
}  // namespace tarv::protocol
