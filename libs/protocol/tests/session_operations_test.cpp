/*
 * Pins the exact JSON of the session operation records in both directions. Reading goes through
 * read_outcome, which gives "ok" or the reader's error text, and through value_of where a test
 * needs the parsed fields. Writing goes through json::to_text and is compared as a whole string,
 * so key order and the choice between a null and a left-out key are part of the contract. The rows
 * handed to check_texts hold a name, the actual text and the expected text; the tests share no
 * state and can run in any order.
 */
#include "tarv/protocol/session_operations.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_text.hpp"
#include "session_samples.hpp"

namespace tarv::protocol {
namespace {

using record_text::read_outcome;
using record_text::value_of;

using record_text::check_texts;
using record_text::TextCase;

TEST(OpenParamsRecord, ReadingAndWriting) {
  // Only caller_id, request_id and cwd are given, so every other field asserted below shows the
  // reader's default.
  auto minimal = value_of<OpenParams>(R"({"caller_id":"c","request_id":"r","cwd":"/p"})");
  EXPECT_EQ(minimal.executable, "");
  EXPECT_TRUE(minimal.args.empty());
  EXPECT_FALSE(minimal.session_id || minimal.launcher_id || minimal.provider_id ||
               minimal.integration_revision || minimal.resume_id || minimal.title);
  // The size a reader falls back to is 80x24, which differs from the 100x30 that desktop_open_cols
  // and desktop_open_rows put into the written row below.
  EXPECT_EQ(minimal.cols, 80);
  EXPECT_EQ(minimal.rows, 24);

  OpenParams p;
  p.caller_id = "tarv-desktop";
  p.request_id = "r";
  p.cwd = "/p";
  p.cols = desktop_open_cols;
  p.rows = desktop_open_rows;
  // An array is read by position: cwd is the eighth of 13 fields, so eight elements suffice and
  // the rest take defaults, while seven stop short of a required field and fail on length. 70000
  // is refused because a u16 ends at 65535. The written row shows that OpenParams spells out its
  // empty optionals as null instead of dropping them.
  check_texts({
      {"no cwd", read_outcome<OpenParams>(R"({"caller_id":"c","request_id":"r"})"),
       "missing field `cwd`"},
      {"cols too big",
       read_outcome<OpenParams>(R"({"caller_id":"c","request_id":"r","cwd":"/p","cols":70000})"),
       "invalid value: integer `70000`, expected u16"},
      {"written", json::to_text(p),
       R"({"caller_id":"tarv-desktop","request_id":"r","session_id":null,"launcher_id":null,"provider_id":null,)"
       R"("integration_revision":null,"resume_id":null,"cwd":"/p","executable":"","args":[],"title":null,)"
       R"("cols":100,"rows":30})"},
      {"array to cwd", read_outcome<OpenParams>(R"(["c","r",null,null,null,null,null,"/p"])"),
       "ok"},
      {"short array", read_outcome<OpenParams>(R"(["c","r",null,null,null,null,null])"),
       "invalid length 7, expected struct OpenParams with 13 elements"},
  });
}

// Fixes, record by record, which empty fields vanish and which become null. An empty
// expected_launch_id or purpose and a false stop_unresumable are dropped, but RenameParams keeps
// "title":null because that is how a title is cleared, and InteractionParams keeps
// "turn_sequence":null.
TEST(OperationParams, WriterOmissions) {
  RestartParams restart{"s", std::nullopt, RestartMode::Resume};
  RecoveryParams recovery{"s", std::nullopt, std::nullopt};
  ArchiveParams archive{"s", std::nullopt, false};
  InteractionParams bare;
  bare.launch_id = "l";
  // InteractionParams::at fills launch_id and interacted_at_ms only; turn_sequence stays null
  // until it is set, as the "desktop interaction" row shows.
  InteractionParams ack = InteractionParams::at("l", 1700);
  ack.turn_sequence = 4;
  ack.attention_id = "e1";
  RemoveParams one{"s", std::nullopt, std::nullopt};
  // The map must be present, even if empty, before the next line reaches through the optional to
  // add to it. It names only "a" although two ids are listed, so the writer does not require an
  // entry for each id.
  RemoveParams batch{std::nullopt, std::vector<std::string>{"a", "b"}, json::Map<std::string>{}};
  batch.expected_launch_ids->set("a", "la");
  check_texts({
      {"restart", json::to_text(restart), R"({"session_id":"s","mode":"resume"})"},
      {"restart expected", json::to_text(RestartParams{"s", "l", RestartMode::Fresh}),
       R"({"session_id":"s","expected_launch_id":"l","mode":"fresh"})"},
      {"recovery", json::to_text(recovery), R"({"session_id":"s"})"},
      {"recovery purpose", json::to_text(RecoveryParams{"s", "l", RecoveryPurpose::Picker}),
       R"({"session_id":"s","expected_launch_id":"l","purpose":"picker"})"},
      {"archive", json::to_text(archive), R"({"session_id":"s"})"},
      {"archive stop", json::to_text(ArchiveParams{"s", std::nullopt, true}),
       R"({"session_id":"s","stop_unresumable":true})"},
      {"rename clears", json::to_text(RenameParams{"s", std::nullopt}),
       R"({"session_id":"s","title":null})"},
      {"interaction bare", json::to_text(bare), R"({"launch_id":"l","turn_sequence":null})"},
      {"interaction ack", json::to_text(ack),
       R"({"launch_id":"l","turn_sequence":4,"attention_id":"e1","interacted_at_ms":1700})"},
      {"desktop interaction", json::to_text(InteractionParams::at("l", 5)),
       R"({"launch_id":"l","turn_sequence":null,"interacted_at_ms":5})"},
      {"archive ended", json::to_text(ArchiveEndedParams{}), "{}"},
      {"remove one", json::to_text(one), R"({"session_id":"s"})"},
      {"remove batch", json::to_text(batch),
       R"({"session_ids":["a","b"],"expected_launch_ids":{"a":"la"}})"},
      {"order", json::to_text(SessionOrder{"/p", {}, {"a"}}),
       R"({"cwd":"/p","pinned":[],"unpinned":["a"]})"},
      {"stop target", json::to_text(StopTarget{"l"}), R"({"launch_id":"l"})"},
      {"stop params", json::to_text(StopParams{"c", "r", "l"}),
       R"({"caller_id":"c","request_id":"r","launch_id":"l"})"},
  });
}

TEST(OperationParams, Reading) {
  // A missing mode means Resume, so a caller that wants a fresh start has to say so.
  EXPECT_EQ(value_of<RestartParams>(R"({"session_id":"s"})").mode, RestartMode::Resume);
  // Enum names are matched by exact case, so "Resume" fails where "resume" passes. The message
  // also changes shape with the number of variants: two are joined by "or", four are listed after
  // "one of". The caller_id and request_id keys do not disturb the reading of InteractionParams.
  check_texts({
      {"restart mode", read_outcome<RestartParams>(R"({"session_id":"s","mode":"Resume"})"),
       "unknown variant `Resume`, expected `resume` or `fresh`"},
      {"purpose", read_outcome<RecoveryParams>(R"({"session_id":"s","purpose":"archive"})"),
       "unknown variant `archive`, expected one of `resume`, `picker`, `fresh`, `close`"},
      {"interaction ids skipped",
       read_outcome<InteractionParams>(R"({"launch_id":"l","caller_id":"c","request_id":"r"})"),
       "ok"},
      {"interaction no launch", read_outcome<InteractionParams>(R"({"turn_sequence":1})"),
       "missing field `launch_id`"},
      {"order defaults", read_outcome<SessionOrder>(R"({"cwd":"/p"})"), "ok"},
  });
  // A missing time stays empty; the reader does not fill in the current time or zero.
  EXPECT_FALSE(value_of<InteractionParams>(R"({"launch_id":"l"})").interacted_at_ms);
}

// The stash key carries three meanings: left out keeps the current state, null clears it, and an
// object sets a fold, with or without an end time. Reading null as if the key were missing would
// turn a clear into a keep, so keeps() has to tell them apart.
TEST(OrganizeParamsRecord, StashHasThreeStates) {
  auto keep = value_of<OrganizeParams>(R"({"session_id":"s","pinned":true})");
  EXPECT_TRUE(keep.stash.keeps());
  auto clear = value_of<OrganizeParams>(R"({"session_id":"s","stash":null})");
  EXPECT_FALSE(clear.stash.keeps());
  EXPECT_EQ(clear.stash.fold(), nullptr);
  auto unlimited = value_of<OrganizeParams>(R"({"session_id":"s","stash":{}})");
  // ASSERT ends the test here on a null fold, so the dereference on the next line is never reached
  // with one.
  ASSERT_NE(unlimited.stash.fold(), nullptr);
  EXPECT_FALSE(unlimited.stash.fold()->until_ms);
  auto until = value_of<OrganizeParams>(R"({"session_id":"s","stash":{"until_ms":90}})");
  ASSERT_NE(until.stash.fold(), nullptr);
  EXPECT_EQ(until.stash.fold()->until_ms, 90);
  EXPECT_EQ(read_outcome<OrganizeParams>(R"({"session_id":"s","stash":"soon"})"),
            "invalid type: string \"soon\", expected struct Fold");

  // The writer mirrors the reader: keep drops the key, clear writes null and an empty Fold writes
  // {}. A false marked_unread is still written, because false is a change and only an empty
  // optional means no change.
  check_texts({
      {"keep", json::to_text(OrganizeParams{"s", true, std::nullopt, StashChange::keep()}),
       R"({"session_id":"s","pinned":true})"},
      {"clear", json::to_text(OrganizeParams{"s", std::nullopt, false, StashChange::clear()}),
       R"({"session_id":"s","marked_unread":false,"stash":null})"},
      {"unlimited",
       json::to_text(OrganizeParams{"s", std::nullopt, std::nullopt, StashChange::set(Fold{})}),
       R"({"session_id":"s","stash":{}})"},
      {"until",
       json::to_text(OrganizeParams{"s", std::nullopt, std::nullopt, StashChange::set(Fold{7})}),
       R"({"session_id":"s","stash":{"until_ms":7}})"},
  });
}

TEST(OperationResults, Reading) {
  // This is the JSON text of a whole session, spliced unquoted into the replies below.
  const std::string s = session_samples::session("s");
  // A record nested in a reply is held to its own rules: open_params with just a caller_id fails
  // on request_id, the next required field, even though the plan itself could do without
  // open_params. A repeated key is no error; which value wins is checked further down.
  check_texts({
      {"updated only session", read_outcome<SessionUpdated>(R"({"session":)" + s + "}"), "ok"},
      {"updated no session", read_outcome<SessionUpdated>(R"({"revision":3})"),
       "missing field `session`"},
      {"launched",
       read_outcome<Launched>(R"({"session":)" + s +
                              R"(,"operation_state":"succeeded","request_id":"r"})"),
       "ok"},
      {"launched no state", read_outcome<Launched>(R"({"session":)" + s + R"(,"request_id":"r"})"),
       "missing field `operation_state`"},
      {"removed",
       read_outcome<Removed>(R"({"removed":["s"],"removed_launches":["l"],"revision":4})"), "ok"},
      {"applied", read_outcome<Applied>(R"({"applied":true,"revision":4})"), "ok"},
      {"applied no revision", read_outcome<Applied>(R"({"applied":true})"),
       "missing field `revision`"},
      {"archive ended",
       read_outcome<ArchiveEndedResult>(R"({"archived_session_ids":[],"revision":2})"), "ok"},
      {"plan", read_outcome<RecoveryPlan>(R"({"session":)" + s + R"(,"reason":null})"), "ok"},
      {"plan open params",
       read_outcome<RecoveryPlan>(R"({"session":)" + s + R"(,"open_params":{"caller_id":"c"}})"),
       "missing field `request_id`"},
      {"repeated key", read_outcome<Applied>(R"({"applied":true,"revision":4,"revision":5})"),
       "ok"},
  });
  auto updated = value_of<SessionUpdated>(R"({"session":)" + s + "}");
  EXPECT_FALSE(updated.revision);
  EXPECT_FALSE(updated.operation_state);
  // The reader accepts a Removed without cache_cleanup_pending, though the writer always puts the
  // key out.
  EXPECT_TRUE(value_of<Removed>(R"({"removed":[],"removed_launches":[],"revision":4})")
                  .cache_cleanup_pending.empty());
  // With revision given as 4 and then 5, the last one wins.
  auto applied = value_of<Applied>(R"({"applied":true,"revision":4,"revision":5})");
  EXPECT_EQ(applied.revision, 5U);
  EXPECT_TRUE(applied.removed.empty() && applied.removed_launches.empty() &&
              applied.cache_cleanup_pending.empty());
  auto plan = value_of<RecoveryPlan>(R"({"session":)" + s + "}");
  EXPECT_FALSE(plan.can_resume);
  // can_archive, can_remove and can_picker are optional bools, so this checks that they are
  // absent, not that they hold false; can_resume is a plain bool and defaults to false.
  EXPECT_FALSE(plan.can_archive || plan.can_remove || plan.can_picker || plan.open_params ||
               plan.reason);
}

TEST(OperationResults, Writing) {
  // Applied drops its three lists when they are empty, whereas Removed below writes an empty
  // cache_cleanup_pending as [].
  Applied reorder{true, 4, {}, {}, {}};
  EXPECT_EQ(json::to_text(reorder), R"({"applied":true,"revision":4})");
  Removed removed{{"s"}, {"l"}, 5, {}};
  EXPECT_EQ(
      json::to_text(removed),
      R"({"removed":["s"],"removed_launches":["l"],"revision":5,"cache_cleanup_pending":[]})");
  RecoveryPlan plan;
  plan.session = value_of<Session>(session_samples::session("s"));
  const std::string written = json::to_text(plan);
  // Only the tail is matched, so the session's own text need not be repeated here. Because
  // "reason" follows "can_resume" directly, the fragment also proves that the empty can_archive,
  // can_remove, can_picker and open_params are left out while an empty reason is written as null.
  EXPECT_NE(written.find(R"(,"can_resume":false,"reason":null})"), std::string::npos) << written;
}

}  // namespace
}  // namespace tarv::protocol
