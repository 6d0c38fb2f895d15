// The sidebar column's own state as the saved view keeps it: what a start
// reads back is what the last save wrote, and a save leaves the view's
// other fields as they were.
#include <gtest/gtest.h>

#include "sidebar/column_impl.hpp"

namespace tarv::app::sidebar {
namespace {

struct NoWindow {};

TEST(ColumnState, FoldedProjectsAndTheHiddenColumnGoRoundTheViewState) {
  struct Case {
    std::vector<std::string> collapsed;
    bool hidden;
  };
  const Case cases[] = {
      {{}, false},
      {{"/a"}, true},
      {{"/a", "/b/c"}, false},
  };
  const Column<NoWindow>::Host host{};
  for (const auto& c : cases) {
    options::ViewState saved;
    saved.collapsed = c.collapsed;
    saved.sidebar_hidden = c.hidden;
    Column<NoWindow> column(host);
    column.restore(saved);
    EXPECT_EQ(std::vector(column.state.collapsed.begin(), column.state.collapsed.end()),
              c.collapsed);
    EXPECT_EQ(column.state.hidden, c.hidden);

    // The user unfolds one and shows the column again.
    column.state.collapsed.erase("/a");
    column.state.collapsed.insert("/z");
    column.state.hidden = !c.hidden;
    options::ViewState next;
    next.launch_id = "l-1";
    column.save(next);
    EXPECT_EQ(std::vector(column.state.collapsed.begin(), column.state.collapsed.end()),
              next.collapsed);
    EXPECT_EQ(next.sidebar_hidden, !c.hidden);
    EXPECT_EQ(next.launch_id, "l-1");
  }
}

}  // namespace
}  // namespace tarv::app::sidebar
