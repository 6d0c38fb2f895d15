// Icons by path, the launchers' marks and what a mark may hold.
#include "icons/icons.hpp"

#include <gtest/gtest.h>

#include "tarv/ui/testing.hpp"

namespace tarv::icons {
namespace {

api::Launcher launcher(std::string id, std::optional<std::string> mark) {
  api::Launcher l;
  l.id = std::move(id);
  l.mark = std::move(mark);
  return l;
}

const std::string svg_mark = R"(<svg viewBox="0 0 10 10"><circle cx="5" cy="5" r="4"/></svg>)";

TEST(Icons, PathsDocumentsAndListing) {
  Marks none;
  auto icons = list(none, "icons/");
  // Written as a number, not icon_count, so that a changed set of icons has to be acknowledged
  // here. The first, a middle and the last path then catch a table that has slipped against the
  // enumeration.
  ASSERT_EQ(icons.size(), 62u);
  EXPECT_EQ(icons[0], "icons/search.svg");
  EXPECT_EQ(icons[24], "icons/terminal.svg");
  EXPECT_EQ(icons[61], "icons/menu.svg");
  auto doc = load(none, "icons/terminal.svg");
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\""));
  EXPECT_EQ(doc, load(none, "icons/terminal.svg"));
  EXPECT_EQ(*doc, document(Icon::Terminal));
  // The built-in documents must pass the same filter as the launchers' marks, which also guards
  // the filter against refusing ordinary shapes.
  for (int i = 0; i < icon_count; ++i) EXPECT_TRUE(acceptable_mark(document(Icon(i)))) << i;
  EXPECT_FALSE(load(none, "icons/nothing.svg"));
  // The shortest path that reaches the mark lookup: its id is empty and no mark is stored under
  // it.
  EXPECT_FALSE(load(none, "marks/.svg"));
  EXPECT_FALSE(load(none, "marks/claude.png"));
  EXPECT_TRUE(list(none, "marks/").empty());
}

TEST(Icons, MarksAreKeptOnlyWhenSafe) {
  struct Case {
    std::string mark;
    bool kept;
  };
  // The size case adds up to one byte too many: 5 for the opening tag, 6 for the closing tag and
  // 16385 - 11 spaces make 16385. The first case passes only because set() trims before it checks.
  const Case cases[] = {
      {"  " + svg_mark + "\n", true},
      {"<?xml version=\"1.0\"?>" + svg_mark, false},
      {"", false},
      {"<svg>" + std::string(16385 - 11, ' ') + "</svg>", false},
      {R"x(<svg><script>alert(1)</script></svg>)x", false},
      {R"x(<svg onload="x()"><path d="M0 0"/></svg>)x", false},
      {R"x(<svg><image href="https://example.com/a.png"/></svg>)x", false},
      {R"x(<svg><use xlink:href="#a"/></svg>)x", false},
      {R"x(<svg><rect style="fill:url(https://x/y)"/></svg>)x", false},
      {R"x(<svg><path d="M0 0" stroke="currentColor"/></svg>)x", true},
  };
  for (const auto& c : cases) {
    // A fresh Marks for each case, so a mark kept by one cannot hide the refusal of the next.
    Marks m;
    m.set({launcher("a", c.mark)});
    EXPECT_EQ(m.mark("a").has_value(), c.kept) << c.mark.substr(0, 60);
  }
  Marks m;
  // Given as b, a, c to show that the listing is sorted by id and that a launcher without a mark
  // is left out.
  m.set({launcher("b", svg_mark), launcher("a", svg_mark), launcher("c", std::nullopt)});
  EXPECT_EQ(load(m, "marks/a.svg"), svg_mark);
  EXPECT_EQ(list(m, "marks/"), (std::vector<std::string>{"marks/a.svg", "marks/b.svg"}));
  m.set({launcher("a", std::nullopt)});  // a list without marks drops them all
  EXPECT_TRUE(list(m, "marks/").empty());
}

TEST(Icons, TheSetMatchesItsReferencePicture) {
  ui::testing::ensure_qt();
  ui::testing::TestApp t;
  // The window has room for the whole set: 17 icons of 20 with gaps of 12 take 532 of the 536
  // inside the padding, so 62 icons fill four rows, 140 high with padding.
  auto w = t.open({560, 240}, [](ui::Window&) {
    auto grid = ui::div()
                    .size_full()
                    .flex_row()
                    .flex_wrap()
                    .gap(ui::px(12))
                    .p(ui::px(12))
                    .bg(ui::rgb(0xFFFFFF));
    for (int i = 0; i < icon_count; ++i)
      grid = std::move(grid).child(
          ui::div().text_color(ui::rgb(0x1D1D1F)).child(sized(static_cast<Icon>(i), 20)));
    return grid;
  });
  auto result = ui::testing::compare_golden(w.window(),
                                            std::string(TARV_TEST_DATA_DIR) + "/golden/icons.png");
  EXPECT_TRUE(result.ok) << result.message;
}

}  // namespace
}  // namespace tarv::icons
