// Success notices leave the status line once read; warnings stay.
#include <gtest/gtest.h>

#include "root/desktop.hpp"
#include "root/notice_dismissal.hpp"
#include "root/tests/offline_desktop.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::app {
namespace {

struct Fixture : app::testing::OfflineDesktop {
  Fixture() {
    open_window();
    t->run_until([&] { return !desktop.read().busy(); }, ui::Millis(10000));
  }
  void say(status::NoticeTone tone, const std::string& text) {
    desktop.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      d.set_notice(tone, text);
      cx.notify();
    });
    w->get("status-line");
  }
  std::string shown() {
    w->get("status-line");
    return desktop.read().status();
  }
  void wait(int ms) {
    t.advance(ui::Millis(ms));
    t.run_until_idle();
  }
};

TEST(NoticeDismissal, ASuccessNoticeGoesAfterFiveSecondsAndAWarningStays) {
  ui::testing::ensure_qt();
  Fixture f;
  f.say(status::NoticeTone::Success, "已保存。");
  f.wait(4900);
  EXPECT_EQ(f.shown(), "已保存。");
  f.wait(200);
  EXPECT_EQ(f.shown(), "");

  // A newer text in its place restarts the count for that text.
  f.say(status::NoticeTone::Success, "第一条。");
  f.wait(3000);
  f.say(status::NoticeTone::Success, "第二条。");
  f.wait(3000);
  EXPECT_EQ(f.shown(), "第二条。");
  f.wait(2100);
  EXPECT_EQ(f.shown(), "");

  f.say(status::NoticeTone::Warning, "无法保存。");
  f.wait(20000);
  EXPECT_EQ(f.shown(), "无法保存。");
}

// The tone a text was given decides for that very text; any other text,
// set without a tone, goes by its wording.
TEST(NoticeDismissal, ATextGoesByTheToneItWasGivenElseByItsWording) {
  using status::NoticeTone;
  using Given = std::optional<std::pair<std::string, NoticeTone>>;
  const operations::ArchiveUndo offer{{}, "已归档 2 个会话。", false};
  struct Case {
    const char* what;
    std::string text;
    Given given;
    std::optional<operations::ArchiveUndo> undo;
    bool dismissed;
  };
  const Case cases[] = {
      {"a success by its words", "打开会话已完成。", std::nullopt, std::nullopt, true},
      {"a warning by its words", "打开会话失败：没有权限", std::nullopt, std::nullopt, false},
      {"progress by its words", "正在同步会话…", std::nullopt, std::nullopt, false},
      {"given as a warning", "已保存。", Given{{"已保存。", NoticeTone::Warning}}, std::nullopt,
       false},
      {"given as a success", "没有需要归档的已结束会话。",
       Given{{"没有需要归档的已结束会话。", NoticeTone::Success}}, std::nullopt, true},
      {"a tone given for an earlier text", "打开会话已完成。",
       Given{{"无法保存。", NoticeTone::Warning}}, std::nullopt, true},
      {"the undo offer's sentence", "已归档 2 个会话。", std::nullopt, offer, false},
      {"another text beside an undo offer", "已保存。", std::nullopt, offer, true},
      {"nothing", "", std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dismissed_once_read(c.text, c.given, c.undo), c.dismissed) << c.what;
}

}  // namespace
}  // namespace tarv::app
