// The session record as the desktop reads it: in replies and inside
// session updates, by one set of rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_text.hpp"
#include "session_samples.hpp"
#include "tarv/protocol/session_queries.hpp"
#include "tarv/protocol/session_update.hpp"

namespace tarv::protocol {
namespace {

// These are the members of a session object without the braces and without phase, which is
// required too; rows that test phase add their own.
const std::string head =
    R"("session_id":"s","launch_id":"l","cwd":"/p","executable":"sh","args":["-l"],"title":"t")";

// The argument is pasted directly after the phase value, so it must be empty or begin with a
// comma. For example, with(R"(,"pid":-1)") ends in "phase":"running","pid":-1}.
std::string with(const std::string& more) {
  return "{" + head + R"(,"phase":"running")" + more + "}";
}

// One session text with the outcome expected from both readers. An empty expected_in_update means
// that the update must give the same outcome as the reply.
struct RecordCase {
  std::string name;
  std::string text;
  std::string expected;
  std::string expected_in_update = {};  // when it differs
};

// Reads a session as a reply carries it and inside a delta; both must agree.
void expect_both_ways(const RecordCase& c) {
  EXPECT_EQ(record_text::read_outcome<SessionFound>(R"({"session":)" + c.text + "}"), c.expected)
      << c.name;
  // The session is the only element of upsert in an otherwise valid delta, so an error here can
  // come only from the session text.
  EXPECT_EQ(record_text::read_outcome<SessionUpdate>(
                R"({"kind":"delta","revision":2,"base_revision":1,"upsert":[)" + c.text + "]}"),
            c.expected_in_update.empty() ? c.expected : c.expected_in_update)
      << c.name << " (in an update)";
}

TEST(SessionRecord, ReadingRules) {
  // Details may be missing or {}, but not null. 4294967296 is 2^32, one past the largest u32, and
  // a pid of 5.0 fails by type although its value is whole, while exit_code is signed and takes
  // -9. When cwd and title are both missing, cwd is reported, as it comes first in field order. A
  // phase may be a bare string or an object with exactly one key. As an array, a session needs its
  // first seven values and allows at most 11.
  const std::vector<RecordCase> cases = {
      {"required keys only", with(""), "ok"},
      {"empty details", with(R"(,"details":{})"), "ok"},
      {"null details", with(R"(,"details":null)"),
       "invalid type: null, expected struct SessionDetails"},
      {"null agent state", with(R"(,"agent_state":null)"),
       "invalid type: null, expected string or map"},
      {"pid -1", with(R"(,"pid":-1)"), "invalid value: integer `-1`, expected u32"},
      {"pid too big", with(R"(,"pid":4294967296)"),
       "invalid value: integer `4294967296`, expected u32"},
      {"pid float", with(R"(,"pid":5.0)"), "invalid type: floating point `5.0`, expected u32"},
      {"exit code -9", with(R"(,"exit_code":-9)"), "ok"},
      {"no title",
       R"({"session_id":"s","launch_id":"l","cwd":"/p","executable":"sh","args":[],"phase":"running"})",
       "missing field `title`"},
      {"no cwd nor title",
       R"({"session_id":"s","launch_id":"l","executable":"sh","args":[],"phase":"running"})",
       "missing field `cwd`"},
      {"capitalised phase", "{" + head + R"(,"phase":"Running"})",
       "unknown variant `Running`, expected one of `starting`, `running`, `exited`, `stopped`, "
       "`unknown`"},
      {"phase as one-key object", "{" + head + R"(,"phase":{"running":null}})", "ok"},
      {"phase with two keys", "{" + head + R"(,"phase":{"running":null,"exited":null}})",
       "invalid value: map, expected map with a single key"},
      {"snake case authority",
       with(
           R"(,"details":{"attention":{"turnToken":{"launchID":"l","sequence":1,"providerTurnID":null},)"
           R"("reason":{"type":"idle"},"authority":"confirmed_provider","eventID":"e","occurredAt":1}})"),
       "unknown variant `confirmed_provider`, expected one of `confirmedProvider`, "
       "`providerCandidate`, "
       "`localObservation`, `terminalAuxiliary`"},
      {"turn finished without outcome",
       with(
           R"(,"details":{"attention":{"turnToken":{"launchID":"l","sequence":1},)"
           R"("reason":{"type":"turnFinished"},"authority":"localObservation","eventID":"e","occurredAt":1}})"),
       "missing field `outcome`"},
      {"occurredAt 2.5",
       with(
           R"(,"details":{"attention":{"turnToken":{"launchID":"l","sequence":1},)"
           R"("reason":{"type":"permission","extra":1},"authority":"localObservation","eventID":"e","occurredAt":2.5}})"),
       "ok"},
      {"occurredAt -1",
       with(
           R"(,"details":{"attention":{"turnToken":{"launchID":"l","sequence":1},)"
           R"("reason":{"type":"idle"},"authority":"localObservation","eventID":"e","occurredAt":-1}})"),
       "invalid_timestamp"},
      {"unknown keys everywhere",
       with(R"(,"someKey":1,"details":{"other_key":true,"stashed":{"at_ms":1,"x":2}})"), "ok"},
      {"eight values", R"(["s","l","/p","sh",[],"t","running",null])", "ok"},
      {"twelve values", R"(["s","l","/p","sh",[],"t","running",null,null,"unknown",{},1])",
       "invalid length 12, expected fewer elements in array",
       // Inside an update the value was taken whole by the tagged union first.
       "invalid length 12, expected 11 elements in sequence"},
  };
  for (const auto& c : cases) expect_both_ways(c);
}

TEST(SessionRecord, DefaultsOfAMinimalSession) {
  // The text holds only the required keys, so the checks below show what a reader gets for
  // everything a sender may leave out.
  auto found = record_text::value_of<SessionFound>(R"({"session":)" + with("") + "}");
  const Session& s = found.session;
  // An absent pid or exit code stays empty and does not become 0, which for an exit code would
  // look like a normal exit.
  EXPECT_FALSE(s.pid);
  EXPECT_FALSE(s.exit_code);
  EXPECT_EQ(s.agent_state, domain::AgentState::Unknown);
  EXPECT_EQ(s.details, domain::SessionDetails{});
  EXPECT_EQ(s.args, std::vector<std::string>{"-l"});
}

TEST(SessionRecord, RoundTripThroughItsWriter) {
  // The sample is built with pin data, which SessionGen::session() in the generated round trips
  // never sets. The check compares parsed values, not texts, so the writer is free to add defaults
  // or reorder keys.
  auto s = record_text::value_of<Session>(
      session_samples::session("a", "x", R"({"pinned":true,"pin_order":2})"));
  EXPECT_EQ(record_text::value_of<Session>(json::to_text(s)), s);
}

}  // namespace
}  // namespace tarv::protocol
