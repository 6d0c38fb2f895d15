// Windows, displays, dialogs and accessibility in test mode.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include <QCoreApplication>
#include <QImage>
#include <filesystem>

#include "app_impl.hpp"
#include "system_appearance.hpp"
#include "tarv/ui/testing.hpp"
#include "window_impl.hpp"

namespace tarv::ui {
namespace {

// Both fake displays lie in one desktop space, the second starting where the first ends at x 1600.
// The primary one is listed second on purpose, so a lookup that simply took the first entry would
// return 7 instead of 9.
TEST(Windows, FakeDisplaysPlaceAndCentreWindows) {
  testing::TestApp t(
      {{7, "DP-1", {0, 0, 1600, 1000}, 1, false}, {9, "HDMI-1", {1600, 0, 2560, 1440}, 2, true}});
  auto displays = t->displays();
  ASSERT_EQ(displays.size(), 2u);
  EXPECT_EQ(t->primary_display()->id, 9u);
  // Half of what the window leaves free goes on each side: (1600 - 800) / 2 = 400 and (1000 - 600)
  // / 2 = 200.
  EXPECT_EQ(t->centered_on(displays[0], {800, 600}), (Bounds{400, 200, 800, 600}));
  WindowOptions o;
  // This is the display's id, not its index in the list; 7 is not the primary display, so landing
  // there shows that the option was followed.
  o.display = 7;
  o.title = "工作区";
  Window& w = t->open_window(o, [](Window&) { return div().size_full(); });
  t.run_until_idle();
  // The options give no size, so 1200 by 800 is the default here, centred on display 7: (1600 -
  // 1200) / 2 = 200 and (1000 - 800) / 2 = 100.
  EXPECT_EQ(w.bounds(), (Bounds{200, 100, 1200, 800}));
  EXPECT_EQ(w.display()->id, 7u);
  EXPECT_EQ(w.title(), "工作区");
}

TEST(Windows, BadgeBecomesATitleCount) {
  testing::TestApp t;
  auto tw = t.open({200, 100}, [](Window&) { return div().size_full(); });
  Window& w = tw.window();
  w.set_title("TARV");
  w.set_badge(3);
  EXPECT_EQ(w.title(), "(3) TARV");
  // A count of zero drops the prefix altogether rather than showing "(0)", and the title given
  // earlier has to come back unchanged.
  w.set_badge(0);
  EXPECT_EQ(w.title(), "TARV");
}

TEST(Windows, CloseRequestCanBeRefused) {
  testing::TestApp t;
  auto tw = t.open({200, 100}, [](Window&) { return div().size_full(); });
  Window& w = tw.window();
  int asked = 0;
  bool allow = false;
  // The handler's return value decides: false keeps the window open, true lets it close.
  w.on_close_request([&](Window&) {
    ++asked;
    return allow;
  });
  w.request_close();
  t.run_until_idle();
  EXPECT_EQ(t->windows().size(), 1u);
  allow = true;
  w.request_close();
  t.run_until_idle();
  // Two calls for two requests: a refusal is not remembered, the handler is asked afresh each
  // time.
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(t->windows().empty());
}

TEST(Windows, ResizeRelaysOutAndNotifiesObservers) {
  testing::TestApp t;
  int resized = 0;
  auto tw = t.open({200, 100}, [](Window&) { return div().id("root").size_full(); });
  // The observer is added after the window is open, so the count covers the resize alone. It is
  // checked without running the loop, so the observer must have been called by the time resize
  // returns.
  tw.window().on_bounds_change([&](Window&) { ++resized; });
  tw.resize({320, 240});
  EXPECT_EQ(resized, 1);
  EXPECT_EQ(tw.get("root").bounds, (Bounds{0, 0, 320, 240}));
}

// The file dialog Qt draws speaks the window's Chinese: its own texts come
// from Qt's translations.
TEST(Dialogs, QtsOwnDialogTextsAreChinese) {
  // Qt must be up before the translations are installed, as translators are attached to the
  // application object.
  testing::ensure_qt();
  ASSERT_TRUE(install_qt_translations()) << "Qt's translations (qt6-translations-l10n) missing";
  struct Case {
    const char* context;
    const char* english;
  };
  // Context and English text together are the lookup key, so both must match Qt's own strings
  // exactly, with the "&" of the shortcut and the colon.
  const Case cases[] = {
      {"QFileDialog", "&Open"}, {"QFileDialog", "Look in:"}, {"QPlatformTheme", "Cancel"}};
  for (const Case& c : cases) {
    // translate returns the source text when it finds no entry, which the first check below
    // catches. The second asks for at least one character from U+4E00 to U+9FFF, because a
    // translation into another language would also differ from the English; one is enough, as a
    // label may carry Latin shortcut letters too.
    const QString shown = QCoreApplication::translate(c.context, c.english);
    EXPECT_NE(shown, QString::fromUtf8(c.english)) << c.context << " " << c.english;
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](QChar ch) {
      return ch.unicode() >= 0x4e00 && ch.unicode() <= 0x9fff;
    })) << shown.toStdString();
  }
}

TEST(Dialogs, ScriptedPromptsAnswerInOrderAndRecordWhatWasAsked) {
  testing::TestApp t;
  ScriptedDialogs* d = t->scripted_dialogs();
  ASSERT_NE(d, nullptr);
  // Answers are queued before the questions. A scripted prompt then calls back before prompt
  // returns, which is why the result is checked with no loop run in between; 1 is the index of the
  // second button.
  d->script_answer(1);
  d->script_paths(std::vector<std::string>{"/tmp/项目"});
  std::optional<std::size_t> answer;
  t->dialogs().prompt({PromptLevel::Warning, "停止运行？", "会话将结束。", {"取消", "停止"}},
                      [&](std::optional<std::size_t> a) { answer = a; });
  EXPECT_EQ(answer, 1u);
  // The optional tells a callback that never ran from one that delivered a list.
  std::optional<std::vector<std::string>> picked;
  t->dialogs().pick_paths({false, true, false, "选择", ""}, [&](auto p) { picked = p; });
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->front(), "/tmp/项目");
  // Unscripted prompts stay open until answered; several may be open.
  std::vector<std::optional<std::size_t>> later;
  t->dialogs().prompt({PromptLevel::Info, "一", "", {"好"}}, [&](auto a) { later.push_back(a); });
  t->dialogs().prompt({PromptLevel::Info, "二", "", {"好"}}, [&](auto a) { later.push_back(a); });
  EXPECT_TRUE(later.empty());
  d->answer_open(0);
  d->answer_open(std::nullopt);
  // The first answer is button 0, the second is nullopt, an answer that names no button; both must
  // reach the callbacks in the order they were given.
  EXPECT_EQ(later, (std::vector<std::optional<std::size_t>>{0u, std::nullopt}));
  // The record keeps prompts after they are answered, and the path picker is not counted among
  // them: one scripted prompt and two left open make 3.
  EXPECT_EQ(d->prompts().size(), 3u);
  EXPECT_EQ(d->prompts()[0].answers[0], "取消");
}

TEST(Accessibility, RolesLabelsAndStatesAreReadable) {
  testing::TestApp t;
  auto w = t.open({300, 50}, [](Window&) {
    return div()
        .id("tabs")
        .role(Role::TabList)
        .flex_row()
        .child(div()
                   .id(ElementId("tab", 0))
                   .role(Role::Tab)
                   .aria_label("终端")
                   .aria_selected(true)
                   .child(text("终端")))
        .child(
            div().id(ElementId("tab", 1)).role(Role::Tab).aria_label("文件").child(text("文件")));
  });
  EXPECT_EQ(w.get("tabs").role, Role::TabList);
  auto tab0 = w.get(ElementId("tab", 0));
  EXPECT_EQ(tab0.role, Role::Tab);
  EXPECT_EQ(tab0.label, "终端");
  EXPECT_TRUE(tab0.selected);
  // The second tab never sets aria_selected, so this checks that the state defaults to false.
  EXPECT_FALSE(w.get(ElementId("tab", 1)).selected);
}

TEST(Images, DecodeOffTheUiThreadAndFallBackWhenUnreadable) {
  testing::TestApp t;
  // The process id in the name keeps test runs going on at the same time out of each other's
  // files.
  auto dir = std::filesystem::temp_directory_path() / ("tarv-ui-img-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto png = (dir / "图.png").string();
  QImage pic(40, 20, QImage::Format_ARGB32);
  pic.fill(Qt::red);
  ASSERT_TRUE(pic.save(QString::fromStdString(png), "PNG"));
  auto w = t.open({200, 100}, [&](Window&) {
    // Without items_start the column would stretch its children across the 200 pixel window, and
    // the photo's box would not shrink to the picture's 40.
    return div()
        .size_full()
        .flex_col()
        .items_start()
        .child(div().id("photo").child(img(png)))
        .child(div().id("small").w(px(20)).child(img(png)))
        .child(div().id("broken").child(
            img((dir / "missing.png").string(), [] { return text("无法显示"); })));
  });
  // Decoding finishes at some later time, so the size is polled for up to five seconds instead of
  // being read at once.
  ASSERT_TRUE(t->run_until([&] { return w.get("photo").bounds.width == 40; }, Millis(5000)));
  EXPECT_EQ(w.get("photo").bounds.height, 20);
  // The 40 by 20 picture is held to a width of 20, half its own, so its height halves to 10.
  EXPECT_EQ(w.get("small").bounds.height, 10);  // scaled down, never up
  ASSERT_TRUE(t->run_until([&] { return w.get("broken").text == "无法显示"; }, Millis(5000)));
  std::filesystem::remove_all(dir);
}

TEST(Frames, DamageCoversOnlyWhatChanged) {
  testing::TestApp t;
  int lit = -1;
  auto w = t.open({400, 100}, [&](Window&) {
    auto row = div().size_full().flex_row();
    for (int i = 0; i < 4; ++i)
      row = std::move(row).child(div()
                                     .id(ElementId("cell", i))
                                     .w(px(100))
                                     .h_full()
                                     .bg(i == lit ? rgb(0x2563EB) : white()));
    return row;
  });
  lit = 1;
  w.window().refresh();
  t.run_until_idle();
  auto& rects = w.window().impl().frame->damage_rects;
  ASSERT_EQ(rects.size(), 1u);
  // Cell 1 spans x 100 to 200. The damage reaches one pixel further on both sides, from 99 to 201,
  // while its height stays at the window's 100.
  EXPECT_EQ(rects[0], (Bounds{99, 0, 102, 100}));
  lit = 3;
  w.window().refresh();
  t.run_until_idle();
  // Cell 1 goes back to white while cell 3 lights up. Cell 2 between them is unchanged, so the two
  // boxes must not be joined into one.
  EXPECT_EQ(w.window().impl().frame->damage_rects.size(), 2u);
  w.window().refresh();  // nothing changed
  t.run_until_idle();
  EXPECT_TRUE(w.window().impl().frame->damage_rects.empty());
}

TEST(Frames, DamageCoversDragOverStylesShadowsAndCorners) {
  testing::TestApp t;
  bool shadow = false;
  float corner = 0;
  auto w = t.open({400, 100}, [&](Window&) {
    return div()
        .size_full()
        .flex_row()
        .child(div()
                   .id("target")
                   .w(px(100))
                   .h_full()
                   .drag_over([](Style& s) { s.background = rgb(0xDBEAFE); })
                   .on_drop_files([](const std::vector<std::string>&, Window&) {}))
        .child(div().id("card").w(px(100)).h(px(50)).m(px(20)).bg(white()).when(
            shadow, [](Element e) { return std::move(e).shadow(shadow_small()); }))
        .child(div()
                   .id("pill")
                   .w(px(90))
                   .h(px(40))
                   .ml(px(50))
                   .bg(rgb(0x10B981))
                   .rounded_corners(Corners{0, 0, corner, 0}));
  });
  // Tells whether the last frame's damage touches an element's box. The layout keeps the boxes
  // well apart: the target ends at x 100, the card spans 120 to 220, and the pill starts at 220 +
  // 20 + 50 = 270, leaving the card's shadow room to spread without reaching it.
  auto damaged = [&](const ElementId& id) {
    Bounds b = w.get(id).bounds;
    for (const auto& r : w.window().impl().frame->damage_rects)
      if (r.intersects(b)) return true;
    return false;
  };
  w.drag_files_over("target", {"/tmp/a"});
  EXPECT_TRUE(damaged("target"));
  EXPECT_FALSE(damaged("pill"));
  // Only the shadow is added; the card's box and fill stay the same, so comparing those alone
  // would miss the change.
  shadow = true;
  w.window().refresh();
  EXPECT_TRUE(damaged("card"));
  EXPECT_FALSE(damaged("pill"));
  corner = 8;  // only the bottom-right corner changes
  w.window().refresh();
  EXPECT_TRUE(damaged("pill"));
}

// The value is not a yes or no flag: 2 is non-zero and still has to give Light.
TEST(Appearance, PortalColorSchemeMapsToTheAppearance) {
  EXPECT_EQ(appearance_from_color_scheme(0), Appearance::Light);
  EXPECT_EQ(appearance_from_color_scheme(1), Appearance::Dark);
  EXPECT_EQ(appearance_from_color_scheme(2), Appearance::Light);
}

struct Model {
  int count = 0;
  Element render(Window&, Context<Model>&) {
    return div().id("count").child(text(std::to_string(count)));
  }
};

TEST(Views, NotifyRendersTheWindowAgain) {
  testing::TestApp t;
  auto model = t->new_entity<Model>([](Context<Model>&) { return Model{}; });
  auto w = t.open({100, 100}, model);
  EXPECT_EQ(w.get("count").text, "0");
  model.update([](Model& m, Context<Model>& cx) {
    m.count = 5;
    // Changing the count does not by itself ask for a new frame; notify does, and the text read
    // below comes from the render that follows.
    cx.notify();
  });
  EXPECT_EQ(w.get("count").text, "5");
}

}  // namespace
}  // namespace tarv::ui
