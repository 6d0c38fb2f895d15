#include "tarv/protocol/workspace.hpp"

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

using record_text::check_texts;
using record_text::TextCase;

TEST(WorkspaceRecords, SavedWorkspaceHasFourKeys) {
  WorkspaceSaved saved;
  saved.workspace.id = saved.workspace.path = "/p";
  saved.workspace.title = "P";
  saved.workspace.session_count = 3;  // never written here
  EXPECT_EQ(json::to_text(saved),
            R"({"workspace":{"id":"/p","path":"/p","title":"P","position":0}})");
  auto read_back =
      value_of<WorkspaceSaved>(R"({"workspace":{"id":"/p","path":"/p","title":"P","position":0}})");
  EXPECT_FALSE(read_back.workspace.session_count || read_back.workspace.active_session_count ||
               read_back.workspace.archived_session_count);
  auto listed = value_of<Workspace>(
      R"({"id":"/p","path":"/p","title":"P","position":1,"session_count":null,"active_session_count":null,"archived_session_count":null})");
  EXPECT_FALSE(listed.session_count || listed.active_session_count ||
               listed.archived_session_count);
  Workspace w{"/p", "/p", "P", 1, 2, 1, 1};
  EXPECT_EQ(
      json::to_text(w),
      R"({"id":"/p","path":"/p","title":"P","position":1,"session_count":2,"active_session_count":1,"archived_session_count":1})");
  EXPECT_EQ(
      json::to_text(Workspace{"/p", "/p", "P", 1, {}, {}, {}}),
      R"({"id":"/p","path":"/p","title":"P","position":1,"session_count":null,"active_session_count":null,"archived_session_count":null})");
}

TEST(WorkspaceRecords, ParamsWriting) {
  check_texts({
      {"upsert folder only", json::to_text(WorkspaceUpsertParams{"/p", std::nullopt, std::nullopt}),
       R"({"cwd":"/p"})"},
      {"upsert all", json::to_text(WorkspaceUpsertParams{"/p", "P", -1}),
       R"({"cwd":"/p","title":"P","position":-1})"},
      {"ref", json::to_text(WorkspaceRef{"/p", false}), R"({"id":"/p"})"},
      {"ref with sessions", json::to_text(WorkspaceRef{"/p", true}),
       R"({"id":"/p","with_sessions":true})"},
      {"order", json::to_text(WorkspaceOrder{{"/a", "/b"}}), R"({"ids":["/a","/b"]})"},
      {"create", json::to_text(WorktreeCreateParams{"/p", "fix login", std::nullopt}),
       R"({"workspace_id":"/p","purpose":"fix login"})"},
      {"create day", json::to_text(WorktreeCreateParams{"/p", "x", "0314"}),
       R"({"workspace_id":"/p","purpose":"x","day":"0314"})"},
      {"adopt", json::to_text(WorktreeAdoptParams{"/p", "/w"}),
       R"({"workspace_id":"/p","path":"/w"})"},
      {"remove keeps branch", json::to_text(WorktreeRemoveParams{"/w", false}), R"({"path":"/w"})"},
      {"remove branch", json::to_text(WorktreeRemoveParams{"/w", true}),
       R"({"path":"/w","delete_branch":true})"},
      {"inspect", json::to_text(WorktreeRef{"/w"}), R"({"path":"/w"})"},
  });
}

TEST(WorkspaceRecords, Worktrees) {
  Worktree present{"/w", "/p", "b", "main", "x", 5, false};
  const std::string present_text =
      R"({"path":"/w","workspace_id":"/p","branch":"b","base":"main","purpose":"x","created_ms":5})";
  EXPECT_EQ(json::to_text(present), present_text);
  EXPECT_FALSE(value_of<Worktree>(present_text).missing);
  EXPECT_TRUE(
      value_of<Worktree>(
          R"({"path":"/w","workspace_id":"/p","branch":"b","base":"main","purpose":"x","created_ms":5,"missing":true})")
          .missing);
  EXPECT_TRUE(value_of<WorktreeSaved>(R"({"worktree":)" + present_text + "}").copied.empty());
  check_texts({
      {"foreign no branch", read_outcome<ForeignWorktree>(R"({"path":"/w"})"), "ok"},
      {"foreign null branch", read_outcome<ForeignWorktree>(R"({"path":"/w","branch":null})"),
       "ok"},
      {"foreign written", json::to_text(ForeignWorktree{"/w", std::nullopt}), R"({"path":"/w"})"},
      {"state",
       read_outcome<WorktreeState>(
           R"({"exists":false,"uncommitted":0,"unmerged":0,"merged":true,"live_sessions":0})"),
       "ok"},
      {"state missing key",
       read_outcome<WorktreeState>(
           R"({"exists":false,"uncommitted":0,"unmerged":0,"merged":true})"),
       "missing field `live_sessions`"},
      {"state array", read_outcome<WorktreeState>("[true,1,2,false,0]"), "ok"},
      {"state short array", read_outcome<WorktreeState>("[true,1,2,false]"),
       "invalid length 4, expected struct WorktreeState with 5 elements"},
      {"list",
       read_outcome<WorkspaceListResult>(
           R"({"workspaces":[{"id":"/p","path":"/p","title":"P","position":0,"extra":1}]})"),
       "ok"},
      {"list missing", read_outcome<WorkspaceListResult>("{}"), "missing field `workspaces`"},
      {"foreign list", read_outcome<ForeignWorktrees>(R"({"worktrees":[]})"), "ok"},
  });
}

// ---- parameter readers as the service refuses them ----

using testing::outcome;
using testing::refusal;

using testing::check_refusals;

TEST(WorkspaceParams, Upsert) {
  check_refusals<WorkspaceUpsertParams>({
      {R"({"cwd":"/a"})", "ok"},
      {R"({"cwd":"/a","title":"A","position":-3,"caller_id":"c","request_id":"r"})", "ok"},
      {R"({"title":"A"})", "cwd_required"},
      {R"({"cwd":"/a","path":"/b"})", "invalid_params: duplicate field `cwd`"},
      {R"({"path":"/b","cwd":"/a"})", "invalid_params: duplicate field `cwd`"},
      {R"({"cwd":"/a","position":1.5})",
       "invalid_params: invalid type: floating point `1.5`, expected i64"},
      {R"({"cwd":"/a","position":9223372036854775808})",
       "invalid_params: invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"cwd":"/a","title":null,"position":null})", "ok"},
      {R"(["/a"])", "ok"},
      {R"(["/a","A",1,2])", "invalid_params: invalid length 4, expected fewer elements in array"},
      {R"([])",
       "invalid_params: invalid length 0, expected struct WorkspaceUpsertParams with 3 elements"},
      {R"("x")",
       "invalid_params: invalid type: string \"x\", expected struct WorkspaceUpsertParams"},
  });
  const auto only_path = value_of<WorkspaceUpsertParams>(R"({"path":"/b"})");
  EXPECT_EQ(only_path, (WorkspaceUpsertParams{"/b", std::nullopt, std::nullopt}));
  EXPECT_EQ(json::to_text(only_path), R"({"cwd":"/b"})");  // the second name is never written
  EXPECT_EQ(outcome<WorkspaceUpsertParams>(R"({"cwd":"/a","cwd":"/b"})", testing::Via::Bytes),
            "duplicate field `cwd` at line 1 column 18");
}

TEST(WorkspaceParams, RefAndOrder) {
  check_refusals<WorkspaceRef>({
      {R"({"id":"w"})", "ok"},
      {R"({"workspace_id":"w"})", "ok"},
      {R"({"id":"w","workspace_id":"v"})", "invalid_params: duplicate field `id`"},
      {R"({"with_sessions":true})", "id_required"},
      {R"({"id":"w","with_sessions":null})",
       "invalid_params: invalid type: null, expected a boolean"},
      {R"(["w"])", "ok"},
      {R"(["w",true,1])", "invalid_params: invalid length 3, expected fewer elements in array"},
  });
  EXPECT_EQ(value_of<WorkspaceRef>(R"({"workspace_id":"w"})"), (WorkspaceRef{"w", false}));
  EXPECT_EQ(value_of<WorkspaceRef>(R"(["w",true])"), (WorkspaceRef{"w", true}));
  check_refusals<WorkspaceOrder>({
      {R"({"ids":[]})", "ok"},
      {R"({})", "ids_required"},
      {R"({"ids":"w"})", "invalid_params: invalid type: string \"w\", expected a sequence"},
      {R"({"ids":["a",1]})", "invalid_params: invalid type: integer `1`, expected a string"},
  });
}

TEST(WorkspaceRecords, PositionalWorkspace) {
  check_texts({
      {"four elements", read_outcome<Workspace>(R"(["/p","/p","P",1])"), "ok"},
      {"seven elements", read_outcome<Workspace>(R"(["/p","/p","P",1,2,null,0])"), "ok"},
      {"three elements", read_outcome<Workspace>(R"(["/p","/p","P"])"),
       "invalid length 3, expected struct Workspace with 7 elements"},
      {"eight elements", read_outcome<Workspace>(R"(["/p","/p","P",1,2,null,0,9])"),
       "invalid length 8, expected fewer elements in array"},
  });
  EXPECT_FALSE(value_of<Workspace>(R"(["/p","/p","P",1])").session_count);
}

TEST(WorktreeParams, Readers) {
  check_refusals<WorktreeCreateParams>({
      {R"({"workspace_id":"w","purpose":"x"})", "ok"},
      {R"({"workspace_id":"w","purpose":"x","day":null,"caller_id":"c","request_id":"r"})", "ok"},
      {R"({"workspace_id":"w","purpose":"x","day":314})",
       "invalid_params: invalid type: integer `314`, expected a string"},
      {R"({"purpose":"x"})", "workspace_id_required"},
      {R"({"workspace_id":"w"})", "purpose_required"},
      {R"({})", "workspace_id_required"},
      {R"(["w","x"])", "ok"},
      {R"(["w"])",
       "invalid_params: invalid length 1, expected struct WorktreeCreateParams with 3 elements"},
      {R"(["w","x","0314",1])",
       "invalid_params: invalid length 4, expected fewer elements in array"},
  });
  check_refusals<WorktreeAdoptParams>({
      {R"(["w","/p"])", "ok"},
      {R"(["w"])",
       "invalid_params: invalid length 1, expected struct WorktreeAdoptParams with 2 elements"},
      {R"({})", "workspace_id_required"},
      {R"({"workspace_id":"w"})", "path_required"},
  });
  check_refusals<WorktreeRemoveParams>({
      {R"({"path":"/p"})", "ok"},
      {R"({"path":"/p","delete_branch":"yes"})",
       "invalid_params: invalid type: string \"yes\", expected a boolean"},
      {R"({"path":"/p","delete_branch":null})",
       "invalid_params: invalid type: null, expected a boolean"},
      {R"(["/p"])", "ok"},
      {R"([])",
       "invalid_params: invalid length 0, expected struct WorktreeRemoveParams with 2 elements"},
  });
  check_refusals<WorktreeRef>({
      {R"({"path":"/p"})", "ok"},
      {R"([])", "invalid_params: invalid length 0, expected struct WorktreeRef with 1 element"},
      {R"(["/p",1])", "invalid_params: invalid length 2, expected fewer elements in array"},
  });
  EXPECT_EQ(value_of<WorktreeRemoveParams>(R"({"path":"/p"})"),
            (WorktreeRemoveParams{"/p", false}));
  EXPECT_EQ(value_of<WorktreeCreateParams>(R"(["w","x"])"),
            (WorktreeCreateParams{"w", "x", std::nullopt}));
  EXPECT_EQ(value_of<ForeignWorktree>(R"(["/p"])"), (ForeignWorktree{"/p", std::nullopt}));
  EXPECT_EQ(value_of<ForeignWorktree>(R"(["/p",null])"), (ForeignWorktree{"/p", std::nullopt}));
}

// Written then read back (as a value and as text) gives the same record.
template <class T>
void round_trip_both_ways(const T& record) {
  auto from_value = json::from_value<T>(json::to_value(record));
  ASSERT_TRUE(from_value) << from_value.error().text();
  EXPECT_EQ(*from_value, record) << json::to_text(record);
  auto from_text = json::from_bytes<T>(json::to_text(record));
  ASSERT_TRUE(from_text) << from_text.error().text();
  EXPECT_EQ(*from_text, record) << json::to_text(record);
}

TEST(WorkspaceRecords, RoundTripOfGeneratedValues) {
  std::mt19937_64 rng(5);
  const auto text = [&rng] {
    const std::vector<std::string> pool{"", "/p", "/work/a b", "名前", "tab\there", "q\"uote"};
    return pool[rng() % pool.size()];
  };
  const auto number = [&rng] { return static_cast<std::int64_t>(rng()); };
  const auto maybe_count = [&rng]() -> std::optional<std::uint64_t> {
    if (rng() % 3 == 0) return std::nullopt;
    return rng();
  };
  const auto maybe_text = [&]() -> std::optional<std::string> {
    if (rng() % 2 == 0) return std::nullopt;
    return text();
  };
  for (int i = 0; i < 100; ++i) {
    const Workspace w{text(),        text(),        text(),       number(),
                      maybe_count(), maybe_count(), maybe_count()};
    round_trip_both_ways(w);
    round_trip_both_ways(WorkspaceListResult{{w, w}});
    round_trip_both_ways(WorkspaceUpsertParams{text(), maybe_text(),
                                               rng() % 2 ? std::optional(number()) : std::nullopt});
    round_trip_both_ways(WorkspaceRef{text(), rng() % 2 == 0});
    round_trip_both_ways(WorkspaceOrder{{text(), text()}});
    const Worktree t{text(), text(), text(), text(), text(), number(), rng() % 2 == 0};
    round_trip_both_ways(t);
    round_trip_both_ways(WorktreeSaved{t, {text()}});
    round_trip_both_ways(WorktreeCreateParams{text(), text(), maybe_text()});
    round_trip_both_ways(WorktreeAdoptParams{text(), text()});
    round_trip_both_ways(WorktreeRemoveParams{text(), rng() % 2 == 0});
    round_trip_both_ways(WorktreeRef{text()});
    round_trip_both_ways(WorktreeState{rng() % 2 == 0, rng(), rng(), rng() % 2 == 0, rng()});
    round_trip_both_ways(ForeignWorktrees{{ForeignWorktree{text(), maybe_text()}}});
  }
}

}  // namespace
}  // namespace tarv::protocol
