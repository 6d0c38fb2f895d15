#include "tarv/protocol/workspace.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_text.hpp"

namespace tarv::protocol {
namespace {

using record_text::read;
using record_text::value_of;

struct Case {
  std::string name;
  std::string actual;
  std::string expected;
};

void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(WorkspaceRecords, SavedWorkspaceHasFourKeys) {
  WorkspaceSaved saved;
  saved.workspace.id = saved.workspace.path = "/p";
  saved.workspace.title = "P";
  saved.workspace.session_count = 3;  // never written here
  EXPECT_EQ(json::to_text(saved), R"({"workspace":{"id":"/p","path":"/p","title":"P","position":0}})");
  auto read_back = value_of<WorkspaceSaved>(R"({"workspace":{"id":"/p","path":"/p","title":"P","position":0}})");
  EXPECT_FALSE(read_back.workspace.session_count || read_back.workspace.active_session_count ||
               read_back.workspace.archived_session_count);
  auto listed = value_of<Workspace>(
      R"({"id":"/p","path":"/p","title":"P","position":1,"session_count":null,"active_session_count":null,"archived_session_count":null})");
  EXPECT_FALSE(listed.session_count || listed.active_session_count || listed.archived_session_count);
  Workspace w{"/p", "/p", "P", 1, 2, 1, 1};
  EXPECT_EQ(json::to_text(w),
            R"({"id":"/p","path":"/p","title":"P","position":1,"session_count":2,"active_session_count":1,"archived_session_count":1})");
  EXPECT_EQ(json::to_text(Workspace{"/p", "/p", "P", 1, {}, {}, {}}),
            R"({"id":"/p","path":"/p","title":"P","position":1,"session_count":null,"active_session_count":null,"archived_session_count":null})");
}

TEST(WorkspaceRecords, ParamsWriting) {
  check({
      {"upsert folder only", json::to_text(WorkspaceUpsertParams{"/p", std::nullopt, std::nullopt}), R"({"cwd":"/p"})"},
      {"upsert all", json::to_text(WorkspaceUpsertParams{"/p", "P", -1}), R"({"cwd":"/p","title":"P","position":-1})"},
      {"ref", json::to_text(WorkspaceRef{"/p", false}), R"({"id":"/p"})"},
      {"ref with sessions", json::to_text(WorkspaceRef{"/p", true}), R"({"id":"/p","with_sessions":true})"},
      {"order", json::to_text(WorkspaceOrder{{"/a", "/b"}}), R"({"ids":["/a","/b"]})"},
      {"create", json::to_text(WorktreeCreateParams{"/p", "fix login", std::nullopt}),
       R"({"workspace_id":"/p","purpose":"fix login"})"},
      {"create day", json::to_text(WorktreeCreateParams{"/p", "x", "0314"}),
       R"({"workspace_id":"/p","purpose":"x","day":"0314"})"},
      {"adopt", json::to_text(WorktreeAdoptParams{"/p", "/w"}), R"({"workspace_id":"/p","path":"/w"})"},
      {"remove keeps branch", json::to_text(WorktreeRemoveParams{"/w", false}), R"({"path":"/w"})"},
      {"remove branch", json::to_text(WorktreeRemoveParams{"/w", true}), R"({"path":"/w","delete_branch":true})"},
      {"inspect", json::to_text(WorktreeRef{"/w"}), R"({"path":"/w"})"},
  });
}

TEST(WorkspaceRecords, Worktrees) {
  Worktree present{"/w", "/p", "b", "main", "x", 5, false};
  const std::string present_text =
      R"({"path":"/w","workspace_id":"/p","branch":"b","base":"main","purpose":"x","created_ms":5})";
  EXPECT_EQ(json::to_text(present), present_text);
  EXPECT_FALSE(value_of<Worktree>(present_text).missing);
  EXPECT_TRUE(value_of<Worktree>(R"({"path":"/w","workspace_id":"/p","branch":"b","base":"main","purpose":"x","created_ms":5,"missing":true})").missing);
  EXPECT_TRUE(value_of<WorktreeSaved>(R"({"worktree":)" + present_text + "}").copied.empty());
  check({
      {"foreign no branch", read<ForeignWorktree>(R"({"path":"/w"})"), "ok"},
      {"foreign null branch", read<ForeignWorktree>(R"({"path":"/w","branch":null})"), "ok"},
      {"foreign written", json::to_text(ForeignWorktree{"/w", std::nullopt}), R"({"path":"/w"})"},
      {"state", read<WorktreeState>(R"({"exists":false,"uncommitted":0,"unmerged":0,"merged":true,"live_sessions":0})"),
       "ok"},
      {"state missing key", read<WorktreeState>(R"({"exists":false,"uncommitted":0,"unmerged":0,"merged":true})"),
       "missing field `live_sessions`"},
      {"state array", read<WorktreeState>("[true,1,2,false,0]"), "ok"},
      {"state short array", read<WorktreeState>("[true,1,2,false]"),
       "invalid length 4, expected struct WorktreeState with 5 elements"},
      {"list", read<WorkspaceListResult>(R"({"workspaces":[{"id":"/p","path":"/p","title":"P","position":0,"extra":1}]})"),
       "ok"},
      {"list missing", read<WorkspaceListResult>("{}"), "missing field `workspaces`"},
      {"foreign list", read<ForeignWorktrees>(R"({"worktrees":[]})"), "ok"},
  });
}

}  // namespace
}  // namespace tarv::protocol
