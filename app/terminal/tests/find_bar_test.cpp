// The terminal's find bar in a real offscreen window: its counter, its
// field embedded, its buttons stepping and closing, and its picture.

#include "terminal/find_bar.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarv/ui/testing.hpp"
#include "text_input/text_input.hpp"

namespace tarv::app::terminal {
namespace {

// The selected match is a zero-based index and shown one higher, so index 6 of 7 reads "7 / 7". No
// selection reads 0, which keeps it apart from the first match, index 0, shown as 1.
TEST(TerminalFindBar, TheCounterShowsTheSelectedMatchAndTheTotal) {
  struct Case {
    std::optional<std::uint64_t> selected;
    std::uint64_t total;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {std::nullopt, 0, "0 / 0"},
      {std::nullopt, 7, "0 / 7"},
      {0, 7, "1 / 7"},
      {6, 7, "7 / 7"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(find_counter(FindBarFacts{"x", c.selected, c.total}), c.shown) << c.shown;
}

TEST(TerminalFindBar, ItsButtonsStepBothWaysAndClose) {
  ui::testing::TestApp app;
  auto field = app->new_entity<input::TextInput>([&](input::TextInput::Cx&) {
    input::TextInput t("", std::string(find_field_placeholder), false, app.app());
    // The x at the end of this id is the same x that FindBarFacts carries below; the counter, the
    // buttons and the bar itself are looked up with that ending too.
    t.id = "search-field-x";
    return t;
  });
  // The callbacks write here by reference, so the list is declared before the window and outlives
  // it.
  std::vector<std::string> done;
  FindBarActions a;
  a.step = [&](bool older, ui::Window&) { done.push_back(older ? "older" : "newer"); };
  a.close = [&](ui::Window&) { done.push_back("close"); };
  auto win = app.open({600, 200}, [&](ui::Window& w) {
    return ui::div().size_full().flex_col().child(find_bar(
        FindBarFacts{"x", 2, 12}, ui::view(field, w), a, theme::palette(theme::Scheme::Dark)));
  });
  EXPECT_EQ(win.get("terminal-find-count-x").text, "3 / 12");
  EXPECT_EQ(win.get("search-field-x").label, "搜索终端输出");
  EXPECT_EQ(win.get("search-prev-x").text, "↑");
  EXPECT_EQ(win.get("search-next-x").text, "↓");
  EXPECT_EQ(win.get("search-close-x").text, "×");
  EXPECT_EQ(win.get("terminal-find-x").bounds.height, 40);
  // The field takes the room the counter and buttons leave.
  EXPECT_GT(win.get("search-field-x").bounds.width, 400);
  // The down arrow asks for the older match and the up arrow for the newer one, so this click must
  // record "older" first.
  win.click(ui::ElementId("search-next-x"));
  win.click(ui::ElementId("search-prev-x"));
  win.click(ui::ElementId("search-close-x"));
  EXPECT_EQ(done, (std::vector<std::string>{"older", "newer", "close"}));

  // The click gives the field the focus that typing needs. The picture is compared after this,
  // with "needle" already in the field.
  win.click(ui::ElementId("search-field-x"));
  win.type("needle");
  EXPECT_EQ(field.read().text(), "needle");
  auto result =
      ui::testing::compare_golden(win.window(), TARV_TEST_DATA_DIR "/golden/terminal_find_bar.png");
  EXPECT_TRUE(result.ok) << result.message;
}

}  // namespace
}  // namespace tarv::app::terminal
