// What the menu of worktrees made outside the program lists: each one's
// branch (or that it has none) and its path under the home folder, and
// the adoption it runs.
#include "worktrees/foreign_entries.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tarv/protocol/paths.hpp"

namespace tarv::app::worktrees {
namespace {

TEST(ForeignEntries, EachWorktreeAdoptsItselfIntoTheProject) {
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  const std::vector<protocol::ForeignWorktree> found{
      {home + "/src/app-wt/login", "fix-login"},
      {"/srv/app-detached", std::nullopt},
  };
  const std::vector<commands::Entry> expected{
      commands::item("fix-login\u3000" + protocol::tilde(home + "/src/app-wt/login"),
                     "icons/branch.svg",
                     commands::AdoptWorktree{"ws-1", home + "/src/app-wt/login"}),
      commands::item("（没有分支）\u3000/srv/app-detached", "icons/branch.svg",
                     commands::AdoptWorktree{"ws-1", "/srv/app-detached"}),
  };
  EXPECT_EQ(foreign_entries("ws-1", found), expected);
  EXPECT_TRUE(foreign_entries("ws-1", {}).empty());
}

}  // namespace
}  // namespace tarv::app::worktrees
