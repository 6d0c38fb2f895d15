/*
 * Checks the JSON of the search, folder page, archive, lookup, status and shutdown records. Each
 * table is built first, turning a record into text or a text into "ok" or an error, and a loop
 * then compares actual with expected. Defaults and omitted keys are checked separately on parsed
 * values and on exact written text.
 */
#include "tarv/protocol/session_queries.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_text.hpp"
#include "session_samples.hpp"

namespace tarv::protocol {
namespace {

using record_text::read_outcome;
using record_text::value_of;

using record_text::TextCase;

TEST(SessionQueries, ParamsWriting) {
  FolderSessionsParams first{"/p", std::nullopt, std::nullopt, {}, std::nullopt};
  // The pair 1700 and "s9" matches what the page with more results in ResultsWriting carries as
  // vezu_before_activity_ms and vezu_before_session_id; here it is sent as before_activity_ms and
  // before_session_id. On a first page the pair, the empty exclusion list and the limit are all
  // dropped.
  FolderSessionsParams next{"/p", 1700, "s9", {"s1"}, 10};
  const std::vector<TextCase> cases = {
      {"search", json::to_text(SessionSearchParams{"fix", std::nullopt, std::nullopt}),
       R"({"query":"fix"})"},
      {"search all", json::to_text(SessionSearchParams{"fix", "/p", 5}),
       R"({"query":"fix","cwd":"/p","limit":5})"},
      {"folder first page", json::to_text(first), R"({"cwd":"/p"})"},
      {"folder next page", json::to_text(next),
       R"({"cwd":"/p","before_activity_ms":1700,"before_session_id":"s9","exclude_session_ids":["s1"],"limit":10})"},
      {"archived", json::to_text(ArchivedListParams{}), "{}"},
      {"lookup", json::to_text(SessionLookup{std::nullopt, "l"}), R"({"launch_id":"l"})"},
      {"shutdown", json::to_text(CoreShutdownParams{}), R"({"stop_sessions":false})"},
  };
  // All rows fail at this one line, so the name in the message is what identifies the row.
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(SessionQueries, ResultsReading) {
  const std::string s = session_samples::session("s");
  // Leaving a key out and sending null are different things: a status of {} reads with defaults,
  // but a null pid is refused because pid is a plain u32. CoreShutdownResult also reads from a
  // one-element array, leaving its two counts at their defaults. An empty session inside a search
  // result is reported by its own first missing field.
  const std::vector<TextCase> cases = {
      {"search",
       read_outcome<SessionSearchResult>(R"({"sessions":[)" + s +
                                         R"(],"total_matches":1,"revision":3})"),
       "ok"},
      {"search bad session",
       read_outcome<SessionSearchResult>(R"({"sessions":[{}],"total_matches":1,"revision":3})"),
       "missing field `session_id`"},
      {"page",
       read_outcome<FolderSessionsPage>(
           R"({"cwd":"/p","sessions":[],"has_more":false,"remaining":0,"revision":2})"),
       "ok"},
      {"page no revision",
       read_outcome<FolderSessionsPage>(
           R"({"cwd":"/p","sessions":[],"has_more":false,"remaining":0})"),
       "missing field `revision`"},
      {"archived",
       read_outcome<ArchivedSessions>(R"({"sessions":[],"total":0,"offset":0,"limit":32})"), "ok"},
      {"found", read_outcome<SessionFound>(R"({"session":)" + s + "}"), "ok"},
      {"found without session", read_outcome<SessionFound>("{}"), "missing field `session`"},
      {"status empty", read_outcome<CoreStatusResult>("{}"), "ok"},
      {"status null pid", read_outcome<CoreStatusResult>(R"({"pid":null})"),
       "invalid type: null, expected u32"},
      {"shutdown empty", read_outcome<CoreShutdownResult>("{}"), "ok"},
      {"shutdown array", read_outcome<CoreShutdownResult>("[true]"), "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;

  auto page = value_of<FolderSessionsPage>(
      R"({"cwd":"/p","sessions":[],"has_more":false,"remaining":0,"revision":2})");
  EXPECT_FALSE(page.vezu_before_activity_ms);
  EXPECT_FALSE(page.vezu_before_session_id);
  // Comparing with a value-initialized record covers every field that its equality looks at.
  EXPECT_EQ(value_of<CoreStatusResult>("{}"), CoreStatusResult{});
  EXPECT_EQ(value_of<CoreShutdownResult>("{}"), CoreShutdownResult{});
}

TEST(SessionQueries, ResultsWriting) {
  // The two empty optionals before the revision must disappear from the text, not show up as null.
  FolderSessionsPage last{"/p", {}, false, 0, std::nullopt, std::nullopt, 2};
  EXPECT_EQ(json::to_text(last),
            R"({"cwd":"/p","sessions":[],"has_more":false,"remaining":0,"revision":2})");
  FolderSessionsPage more{"/p", {}, true, 3, 1700, "s9", 2};
  EXPECT_EQ(
      json::to_text(more),
      R"({"cwd":"/p","sessions":[],"has_more":true,"remaining":3,"vezu_before_activity_ms":1700,)"
      R"("vezu_before_session_id":"s9","revision":2})");
  // The counts and plain strings are written even when zero or empty. The record's optional text,
  // its list of texts and set_aside_files are left out when empty.
  EXPECT_EQ(
      json::to_text(CoreStatusResult{}),
      R"({"pid":0,"version":"","executable":"","runtime_mode":"","image_health":"","live_sessions":0,)"
      R"("resumable_live_sessions":0,"stale_holders":0})");
  EXPECT_EQ(json::to_text(CoreShutdownResult{true, 2, 0}),
            R"({"accepted":true,"stopped_sessions":2,"remaining_live_sessions":0})");
}

}  // namespace
}  // namespace tarv::protocol
