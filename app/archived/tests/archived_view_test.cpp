// The archived page as drawn: which controls a page shows, the words of
// its rows and footer, and what each control asks of the window.
#include "archived/archived_view.hpp"

#include <gtest/gtest.h>

#include "tarv/ui/testing.hpp"

namespace tarv::app::archived {
namespace {

namespace ut = ui::testing;

// Plays the window's part: pick actions change `page` directly, the others only add a line to
// `calls`. The actions capture `this`, so a Page must stay in place and outlive the window drawn
// from it; the tests declare it before the window.
struct Page {
  ArchivedPage page;
  bool loading = false;
  std::vector<std::string> calls;
  ArchivedActions actions() {
    ArchivedActions a;
    a.load = [this](std::uint64_t o) { calls.push_back("load " + std::to_string(o)); };
    a.pick_page = [this] { pick_page(page); };
    a.toggle_pick = [this](const std::string& id) { toggle_pick(page, id); };
    a.remove_picked = [this] { calls.push_back("remove"); };
    a.restore = [this](const std::string& id) { calls.push_back("restore " + id); };
    a.open = [this](const std::string& l) { calls.push_back("open " + l); };
    return a;
  }
  ui::Element render() {
    std::vector<ArchivedRowText> texts;
    for (const auto& s : page.rows) texts.push_back({"标题" + s.session_id, "项目"});
    return archived_view(page, texts, loading, theme::Scheme::Light, actions());
  }
};

// An agent row can resume and reads "恢复会话"; the other has no provider and reads "重新运行". `id` is
// copied, not moved, because the launch id is built from it next.
protocol::Session row(std::string id, bool agent) {
  protocol::Session s;
  s.session_id = id;
  s.launch_id = "l" + id;
  s.details.archived = true;
  if (agent) {
    s.details.provider_id = "claude";
    s.details.can_resume = true;
  }
  return s;
}

TEST(ArchivedView, AnEmptyFirstPageHasNoFooterAndNoPickButton) {
  ut::TestApp t;
  Page p;
  p.loading = true;
  auto w = t.open({900, 600}, [&](ui::Window&) { return p.render(); });
  EXPECT_TRUE(w.find("archives-refresh"));
  EXPECT_FALSE(w.find("archives-select"));
  EXPECT_FALSE(w.find("archives-remove"));
  EXPECT_FALSE(w.find("archives-prev"));
  EXPECT_FALSE(w.find("archives-vezu"));
  EXPECT_EQ(w.get("archived-empty").text, "正在读取已归档会话…");
  p.loading = false;
  // Changing `p` alone does not alter what was drawn; the refresh calls render again with the new
  // flag.
  w.window().refresh();
  EXPECT_EQ(w.get("archived-empty").text, "本页暂无归档记录");
}

TEST(ArchivedView, RowsPickRestoreOpenAndPage) {
  ut::TestApp t;
  Page p;
  // A middle page, so both paging buttons are there to click. Two rows from offset 32 give the
  // range 33 to 34.
  p.page.offset = 32;
  p.page.total = 70;
  p.page.rows = {row("a", true), row("b", false)};
  auto w = t.open({900, 600}, [&](ui::Window&) { return p.render(); });
  EXPECT_EQ(w.get("restore-a").text, "恢复会话");
  EXPECT_EQ(w.get("restore-b").text, "重新运行");
  EXPECT_EQ(w.get("archived-view-la").label, "标题a，使用 Agent 官方能力恢复");
  EXPECT_EQ(w.get("archive-select-b").label, "选择 标题b");
  EXPECT_NEAR(w.get("archived-row-a").bounds.height, 52, 0.01);
  EXPECT_EQ(w.get("archived-range").text, "33–34 / 70");

  w.click("archive-select-b");
  w.window().refresh();
  EXPECT_EQ(w.get("archives-remove").text, "移除选中记录（1）");
  w.click("archive-select-b");
  w.window().refresh();
  EXPECT_FALSE(w.find("archives-remove"));
  w.click("archives-select");
  w.window().refresh();
  EXPECT_EQ(w.get("archives-remove").text, "移除选中记录（2）");

  // Removal is only recorded here, so the page and its picks stay as they are for the clicks that
  // follow.
  w.click("archives-remove");
  w.click("restore-b");
  w.click("archived-view-la");
  w.click("archives-prev");
  w.click("archives-vezu");
  w.click("archives-refresh");
  // From offset 32 the previous button gives 0, the next one 32 + 32 = 64 and refresh 32 again.
  // Pick clicks leave no entry since they act on the page itself. Restore carries the session id
  // "b", open the launch id "la".
  EXPECT_EQ(p.calls, (std::vector<std::string>{"remove", "restore b", "open la", "load 0",
                                               "load 64", "load 32"}));
}

TEST(ArchivedView, MatchesTheReferencePicturesInLightAndDark) {
  ut::TestApp t;
  ArchivedPage page;
  page.total = 40;
  page.rows = {row("a", true), row("b", false), row("c", true)};
  // An agent that cannot resume gives the third wording of hint and button, so the picture holds
  // all three.
  page.rows[2].details.can_resume = false;
  // One picked row brings the filled box, the row's picked fill and the remove button into the
  // picture.
  page.picks = {"b"};
  const std::vector<ArchivedRowText> texts{
      {"修复登录页的跳转", "tarv"}, {"构建脚本", "tarv"}, {"Claude Code", "网站"}};
  for (auto [scheme, name] : {std::pair{theme::Scheme::Light, "archived-light.png"},
                              std::pair{theme::Scheme::Dark, "archived-dark.png"}}) {
    // The view paints no background of its own, so the scheme's base fill is laid under it.
    const auto& fill = scheme == theme::Scheme::Light ? theme::LIGHT : theme::DARK;
    auto w = t.open({760, 420}, [&](ui::Window&) {
      return ui::div()
          .size_full()
          .bg(ui::rgb(fill.base_fill))
          .child(archived_view(page, texts, false, scheme, {}));
    });
    t.wait_for_images();
    auto r = ut::compare_golden(w.window(), std::string(TARV_TEST_DATA_DIR "/golden/") + name);
    EXPECT_TRUE(r.ok) << r.message;
    // The draw function refers to this pass's `fill` and `scheme`, so the window goes before they
    // do.
    w.window().remove();
  }
}

}  // namespace
}  // namespace tarv::app::archived
