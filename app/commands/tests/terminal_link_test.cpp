// The terminal menu's link entries: each runs the window command for the
// link under the pointer.
#include "commands/terminal_link.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tarv::app::commands {
namespace {

namespace links = terminal::links;

// Invokes both actions by hand and collects what they send through the callback. The full address,
// scheme included, must reach both the open and the copy command, and a web link must offer no
// reveal action.
TEST(TerminalLink, UrlOpensOrCopies) {
  std::vector<Command> ran;
  const auto out = link_entries("run-1", links::UrlLink{"https://example.org/a"},
                                [&](Command c) { ran.push_back(std::move(c)); });
  EXPECT_TRUE(out.url);
  EXPECT_FALSE(out.reveal);
  out.open();
  out.copy();
  // A fatal check, because the lines below index into ran.
  ASSERT_EQ(ran.size(), 2u);
  EXPECT_EQ(ran[0], Command(OpenUrl{"https://example.org/a"}));
  EXPECT_EQ(ran[1], Command(CopyText{"https://example.org/a"}));
}

TEST(TerminalLink, LocalPathOpensInItsRunRevealsOrCopies) {
  std::vector<Command> ran;
  // The two flags hold different values, so swapping them on the way through would fail the
  // in_project and is_dir checks below.
  const links::LocalLink local{"/p/src/a.cpp", 12, false, true};
  const auto out = link_entries("run-1", local, [&](Command c) { ran.push_back(std::move(c)); });
  EXPECT_FALSE(out.url);
  EXPECT_TRUE(out.in_project);
  EXPECT_FALSE(out.is_dir);
  out.open();
  out.reveal();
  out.copy();
  ASSERT_EQ(ran.size(), 3u);
  EXPECT_EQ(ran[0], Command(OpenTerminalPath{"run-1", "/p/src/a.cpp", 12, false}));
  EXPECT_EQ(ran[1], Command(RevealInFinder{"/p/src/a.cpp"}));
  EXPECT_EQ(ran[2], Command(CopyText{"/p/src/a.cpp"}));
}

}  // namespace
}  // namespace tarv::app::commands
