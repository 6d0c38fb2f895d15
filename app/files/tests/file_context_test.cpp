/*
 * Checks how the folder, the pane mode and the selected session make up a files view's key, and
 * which kept view gives way to a new one.
 */
#include "files/file_context.hpp"

#include <gtest/gtest.h>

namespace tarv::app::files {
namespace {

// The separator is a NUL byte; appending the literal "\0" would add nothing, as it reads as an
// empty C string.
std::string key(const std::string& folder, const std::string& scope) {
  return folder + std::string(1, '\0') + scope;
}

TEST(FileContext, KeyFollowsPanesSessionAndProject) {
  const SelectedSession here{"s1", "/p", "ws-p"};
  const SelectedSession elsewhere{"s2", "/q", "ws-q"};
  struct Case {
    bool wall, board;
    std::optional<SelectedSession> selected;
    std::string want_key, want_workspace;
  };
  // With a session of this folder selected, the scope is "split" for a board off the wall, else
  // the session's id.
  const Case cases[] = {
      {false, true, here, key("/p", "split"), "ws-p"},
      {false, false, here, key("/p", "s1"), "ws-p"},
      // On the wall the project's board is not what is on screen.
      {true, true, here, key("/p", "s1"), "ws-p"},
      // A session of another folder does not lend the view its scope.
      {false, false, elsewhere, key("/p", "workspace"), ""},
      {false, false, std::nullopt, key("/p", "workspace"), ""},
      {true, false, std::nullopt, key("/p", "workspace"), ""},
  };
  for (const auto& c : cases) {
    const auto got = file_context("/p", c.wall, c.board, c.selected);
    EXPECT_EQ(got.folder, "/p");
    EXPECT_EQ(got.key, c.want_key);
    EXPECT_EQ(got.workspace_id, c.want_workspace);
    EXPECT_EQ(context_folder(got.key), "/p");
  }
}

TEST(FileContext, EvictsTheFirstCleanViewOnceEightAreKept) {
  std::map<std::string, bool> busy;
  // Seven views, "a" to "g", are one short of the limit; "h" below makes eight.
  for (char c = 'a'; c < 'a' + 7; ++c) busy[std::string(1, c)] = false;
  EXPECT_EQ(choose_eviction(busy).key, std::nullopt);
  EXPECT_FALSE(choose_eviction(busy).full);
  busy["h"] = false;
  EXPECT_EQ(choose_eviction(busy).key, std::optional<std::string>("a"));
  // Busy views are passed over in the map's key order, so "c" is next.
  busy["a"] = busy["b"] = true;
  EXPECT_EQ(choose_eviction(busy).key, std::optional<std::string>("c"));
  for (auto& [k, b] : busy) b = true;
  EXPECT_EQ(choose_eviction(busy).key, std::nullopt);
  EXPECT_TRUE(choose_eviction(busy).full);
}

}  // namespace
}  // namespace tarv::app::files
