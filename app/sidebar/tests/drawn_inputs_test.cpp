/*
 * Checks that catalogue_digest follows the content of the projects, worktrees and folder counts.
 * Each case copies one base catalogue, makes one change and expects another digest, while an
 * unchanged copy must give the same one.
 */
#include "sidebar/drawn_inputs.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tarv::app::sidebar {
namespace {

struct Catalogue {
  // Filled by position, so the initialisers must follow the field order of Workspace. The nullopt
  // is a count not yet known, which must not digest like a count of 0.
  std::vector<protocol::Workspace> workspaces{{"/p", "/p", "p", 1, 3, 1, 0},
                                              {"/q", "/q", "q", 2, 5, std::nullopt, 2}};
  std::vector<protocol::Worktree> worktrees{
      {"/p-wt", "/p", "fix", "main", "修登录按钮", 10, false}};
  protocol::FolderSessionCounts counts;

  std::uint64_t digest() const { return catalogue_digest(workspaces, worktrees, counts); }
};

// The sidebar draws again when any field its rows read moves: each change
// of one field gives another digest, the same catalogue the same one.
TEST(CatalogueDigest, AnyFieldTheRowsReadMovesIt) {
  Catalogue base;
  // With /p at 7, one case changes the number to 8 and another adds /q with the same 7, so both
  // the number and its folder have to count.
  base.counts.set("/p", 7);
  const std::vector<std::pair<const char*, std::function<void(Catalogue&)>>> cases{
      {"a project renamed", [](Catalogue& c) { c.workspaces[0].title = "p2"; }},
      {"projects reordered", [](Catalogue& c) { std::swap(c.workspaces[0], c.workspaces[1]); }},
      {"a position", [](Catalogue& c) { c.workspaces[1].position = 3; }},
      {"a session count", [](Catalogue& c) { c.workspaces[0].session_count = 4; }},
      {"a count known at last", [](Catalogue& c) { c.workspaces[1].active_session_count = 0; }},
      {"an archived count", [](Catalogue& c) { c.workspaces[1].archived_session_count = 3; }},
      {"a project added",
       [](Catalogue& c) {
         c.workspaces.push_back({"/r", "/r", "r", 3, std::nullopt, std::nullopt, std::nullopt});
       }},
      {"a project removed", [](Catalogue& c) { c.workspaces.pop_back(); }},
      {"the folder and the title trade bytes",
       [](Catalogue& c) {
         // Joined without a boundary, "/p" and "p" give the same bytes as "/pp" and "", so the
         // digest must keep neighbouring fields apart.
         c.workspaces[0].path = "/pp";
         c.workspaces[0].title = "";
       }},
      {"a worktree's purpose", [](Catalogue& c) { c.worktrees[0].purpose = "修登录"; }},
      {"a worktree missing", [](Catalogue& c) { c.worktrees[0].missing = true; }},
      {"a worktree's branch", [](Catalogue& c) { c.worktrees[0].branch = "fix2"; }},
      {"a worktree removed", [](Catalogue& c) { c.worktrees.clear(); }},
      {"a folder's count", [](Catalogue& c) { c.counts.set("/p", 8); }},
      {"a folder counted", [](Catalogue& c) { c.counts.set("/q", 7); }},
  };
  const auto before = base.digest();
  EXPECT_EQ(Catalogue(base).digest(), before);
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    // A fresh copy for each case keeps an earlier change from hiding a field that the digest
    // misses.
    auto changed = base;
    change(changed);
    EXPECT_NE(changed.digest(), before);
  }
}

}  // namespace
}  // namespace tarv::app::sidebar
