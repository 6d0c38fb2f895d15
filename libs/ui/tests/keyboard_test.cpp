// Focus and Tab, key dispatch order, actions in key contexts, the input
// method, the clipboard and the in-window menu bar.

#include <gtest/gtest.h>

#include <QString>

#include "tarv/ui/testing.hpp"

namespace tarv::ui {
namespace {

TEST(Focus, TabWalksTabStopsInTreeOrderAndClickFocuses) {
  testing::TestApp t;
  std::vector<FocusHandle> h;
  for (int i = 0; i < 3; ++i) h.push_back(t->focus_handle());
  auto w = t.open({300, 100}, [&](Window&) {
    return div()
        .size_full()
        .flex_row()
        .child(div().id("a").w(px(50)).track_focus(h[0]).tab_stop().focus_visible(
            [](Style& s) { s.border_color = rgb(0x2563EB); }))
        .child(div().id("skip").w(px(50)).track_focus(t->focus_handle()))  // not a tab stop
        .child(div().id("b").w(px(50)).track_focus(h[1]).tab_stop())
        .child(div().id("c").w(px(50)).track_focus(h[2]).tab_stop());
  });
  Window& win = w.window();
  w.press("tab");
  EXPECT_TRUE(h[0].is_focused(win));
  EXPECT_TRUE(win.is_focus_visible());
  w.press("tab");
  EXPECT_TRUE(h[1].is_focused(win));
  w.press("tab");
  EXPECT_TRUE(h[2].is_focused(win));
  w.press("tab");
  EXPECT_TRUE(h[0].is_focused(win));
  w.press("shift-tab");
  EXPECT_TRUE(h[2].is_focused(win));
  w.click("b");
  EXPECT_TRUE(h[1].is_focused(win));
  EXPECT_FALSE(win.is_focus_visible());  // focused by the mouse
  EXPECT_TRUE(w.get("b").focused);
}

// A listener can keep a press from moving the focus (a context click on
// a view that is not the one being typed into).
TEST(Focus, APressWhoseListenerKeepsTheFocusLeavesItWhereItWas) {
  testing::TestApp t;
  auto field = t->focus_handle();
  auto view = t->focus_handle();
  auto w = t.open({200, 100}, [&](Window&) {
    return div()
        .size_full()
        .flex_row()
        .child(div().id("field").w(px(50)).track_focus(field))
        .child(div().id("view").w(px(50)).track_focus(view).on_mouse_down(
            MouseButton::Right, [](const MouseDownEvent&, Window& win) { win.keep_focus(); }));
  });
  Window& win = w.window();
  w.click("field");
  ASSERT_TRUE(field.is_focused(win));
  w.click("view", MouseButton::Right);
  EXPECT_TRUE(field.is_focused(win));
  // Only that press: the next one focuses as any click does.
  w.click("view");
  EXPECT_TRUE(view.is_focused(win));
}

TEST(Focus, EnterActivatesTheFocusedRowFromTheKeyboard) {
  testing::TestApp t;
  auto fh = t->focus_handle();
  bool from_keyboard = false;
  auto w = t.open({100, 100}, [&](Window&) {
    return div()
        .id("row")
        .size_full()
        .track_focus(fh)
        .tab_stop()
        .role(Role::Button)
        .aria_label("打开")
        .on_click([&](const ClickEvent& e, Window&) { from_keyboard = e.from_keyboard; });
  });
  w.press("tab");
  w.press("enter");
  EXPECT_TRUE(from_keyboard);
  EXPECT_EQ(w.get("row").role, Role::Button);
  EXPECT_EQ(w.get("row").label, "打开");
}

TEST(Keys, DispatchOrderCaptureBindingsBubbleAndContexts) {
  testing::TestApp t;
  t->register_action("pane::Close");
  t->register_action("terminal::Copy");
  t->register_action("app::Quit");
  EXPECT_TRUE(t->bind_keys({{"cmd-w", "pane::Close", ""},
                            {"cmd-c", "terminal::Copy", "Terminal"},
                            {"cmd-q", "app::Quit", ""}})
                  .empty());
  std::vector<std::string> log;
  t->on_action("app::Quit", [&](Window*) { log.push_back("global quit"); });
  auto fh = t->focus_handle();
  auto w = t.open({200, 200}, [&](Window&) {
    return div()
        .size_full()
        .key_context("Workspace")
        .capture_key_down([&](const KeyDownEvent& e, Window&) {
          log.push_back("capture " + format_keystroke(e.keystroke));
        })
        .on_key_down([&](const KeyDownEvent& e, Window&) {
          log.push_back("root bubble " + format_keystroke(e.keystroke));
        })
        .on_action("pane::Close", [&](Window&) { log.push_back("root close"); })
        .child(div()
                   .id("term")
                   .size_full()
                   .key_context("Terminal")
                   .track_focus(fh)
                   .on_key_down([&](const KeyDownEvent& e, Window& win) {
                     log.push_back("term bubble " + format_keystroke(e.keystroke));
                     if (e.keystroke.key == "x") win.stop_propagation();
                   })
                   .on_action("terminal::Copy", [&](Window&) { log.push_back("term copy"); }));
  });
  fh.focus(w.window());
  w.press("cmd-w");   // Ctrl+Shift+W: bound, handled by the root
  w.press("cmd-c");   // bound in the Terminal context
  w.press("ctrl-c");  // plain Ctrl+C is the terminal's: no binding, bubbles
  w.press("cmd-q");   // no element handles it: the global handler
  w.press("x");       // the focused listener stops it
  EXPECT_EQ(log, (std::vector<std::string>{"capture cmd-w", "root close", "capture cmd-c",
                                           "term copy", "capture ctrl-c", "term bubble ctrl-c",
                                           "root bubble ctrl-c", "capture cmd-q", "global quit",
                                           "capture x", "term bubble x"}));
  // Without focus inside the Terminal, its context bindings do not apply.
  log.clear();
  w.window().blur();
  w.press("cmd-c");
  EXPECT_EQ(log, (std::vector<std::string>{"capture cmd-c", "root bubble cmd-c"}));
}

TEST(Keys, WindowListenersStandOutsideTheRoot) {
  testing::TestApp t;
  std::vector<std::string> log;
  auto fh = t->focus_handle();
  auto w = t.open({200, 200}, [&](Window&) {
    return div()
        .size_full()
        .capture_key_down(
            [&](const KeyDownEvent& e, Window&) { log.push_back("capture " + e.keystroke.key); })
        .on_key_down(
            [&](const KeyDownEvent& e, Window&) { log.push_back("bubble " + e.keystroke.key); })
        .child(canvas(
            [&](Bounds, Window& win) {
              win.on_window_key_down(
                  [&](const KeyDownEvent& e, Window& w2) {
                    log.push_back("window capture " + e.keystroke.key);
                    if (e.keystroke.key == "escape") w2.stop_propagation();
                  },
                  DispatchPhase::Capture);
              win.on_window_key_down([&](const KeyDownEvent& e, Window& w2) {
                log.push_back("window bubble " + e.keystroke.key);
                if (e.keystroke.key == "a") w2.stop_propagation();
              });
            },
            nullptr))
        .child(div().id("field").size_full().track_focus(fh));
  });
  fh.focus(w.window());
  w.press("b");
  w.press("escape");
  EXPECT_EQ(log, (std::vector<std::string>{"window capture b", "capture b", "bubble b",
                                           "window bubble b", "window capture escape"}));
}

TEST(Keys, ModifierChangesReachListenersWhereverTheFocusIs) {
  testing::TestApp t;
  std::vector<std::string> seen;
  auto w = t.open({100, 100}, [&](Window&) {
    return div().size_full().child(
        div().id("link").on_modifiers_changed([&](const ModifiersChangedEvent& e, Window&) {
          seen.push_back(e.modifiers.platform ? "cmd down" : "cmd up");
        }));
  });
  w.hold("control", true);
  EXPECT_TRUE(w.window().modifiers().control);
  w.hold("control", false);
  EXPECT_FALSE(w.window().modifiers().control);
  EXPECT_EQ(seen, (std::vector<std::string>{"cmd down", "cmd up"}));
}

TEST(Keys, InterceptorConsumesFirst) {
  testing::TestApp t;
  std::vector<std::string> log;
  t->set_key_interceptor([&](const KeyDownEvent& e, Window&) {
    log.push_back("interceptor " + e.keystroke.key);
    return e.keystroke.key == "escape";
  });
  auto w = t.open({100, 100}, [&](Window&) {
    return div().size_full().on_key_down(
        [&](const KeyDownEvent& e, Window&) { log.push_back("view " + e.keystroke.key); });
  });
  w.press("escape");
  w.press("a");
  EXPECT_EQ(log, (std::vector<std::string>{"interceptor escape", "interceptor a", "view a"}));
}

// A UTF-16 text buffer behind the input-method boundary.
struct Buffer final : InputHandler {
  QString text;
  std::optional<Range> marked;
  int caret = 0;
  std::string utf8() const { return text.toStdString(); }
  RangeText text_for_range(Range r) override {
    return {text.mid(r.start, r.end - r.start).toStdString(), r};
  }
  std::optional<Selection> selected_text_range() override {
    return Selection{{caret, caret}, false};
  }
  std::optional<Range> marked_text_range() override { return marked; }
  void unmark_text() override { marked.reset(); }
  void replace_text_in_range(std::optional<Range> r, const std::string& s) override {
    Range at = r ? *r : marked ? *marked : Range{caret, caret};
    QString q = QString::fromStdString(s);
    text.replace(at.start, at.end - at.start, q);
    caret = at.start + int(q.size());
    marked.reset();
  }
  void replace_and_mark_text_in_range(std::optional<Range> r, const std::string& s,
                                      std::optional<Range> sel) override {
    Range at = r ? *r : marked ? *marked : Range{caret, caret};
    QString q = QString::fromStdString(s);
    text.replace(at.start, at.end - at.start, q);
    marked = Range{at.start, at.start + int(q.size())};
    caret = at.start + (sel ? sel->end : int(q.size()));
  }
  std::optional<Bounds> bounds_for_range(Range) override { return Bounds{10, 10, 1, 16}; }
};

TEST(InputMethod, ComposesChineseAndKeysWaitWhileComposing) {
  testing::TestApp t;
  auto buf = std::make_shared<Buffer>();
  auto fh = t->focus_handle();
  std::vector<std::string> keys;
  auto w = t.open({300, 100}, [&](Window&) {
    return div()
        .size_full()
        .track_focus(fh)
        .on_key_down([&](const KeyDownEvent& e, Window&) { keys.push_back(e.keystroke.key); })
        .child(canvas([&](Bounds b, Window& win) { win.handle_input(fh, buf, b); },
                      [](Bounds, PaintContext&, Window&) {})
                   .size_full());
  });
  fh.focus(w.window());
  w.type("ab");
  EXPECT_EQ(buf->utf8(), "ab");
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b"}));  // listeners first, then the text
  keys.clear();
  w.compose("zhong");
  EXPECT_EQ(buf->utf8(), "abzhong");
  ASSERT_TRUE(buf->marked);
  EXPECT_EQ(*buf->marked, (InputHandler::Range{2, 7}));
  w.press("enter");  // the input method's, not the view's
  EXPECT_TRUE(keys.empty());
  w.compose("中");
  EXPECT_EQ(buf->utf8(), "ab中");
  w.commit("中文");
  EXPECT_EQ(buf->utf8(), "ab中文");
  EXPECT_FALSE(buf->marked);
  w.press("enter");
  EXPECT_EQ(keys, std::vector<std::string>{"enter"});
  w.type("，好");
  EXPECT_EQ(buf->utf8(), "ab中文，好");
}

TEST(Clipboard, TextRoundTrip) {
  testing::TestApp t;
  t->write_to_clipboard("复制 the path\n/tmp/项目");
  EXPECT_EQ(t->read_from_clipboard(), "复制 the path\n/tmp/项目");
}

TEST(Menus, TheMenuBarIsDrawnInTheWindowAndDispatchesActions) {
  testing::TestApp t;
  t->register_action("workspace::NewSession");
  t->register_action("view::ToggleSidebar");
  ASSERT_TRUE(t->bind_keys({{"cmd-n", "workspace::NewSession", ""}}).empty());
  t->set_menus({{"文件",
                 {MenuItem::action_item("新建会话", "workspace::NewSession"), MenuItem::separator(),
                  MenuItem::sub("最近", {MenuItem::action_item("项目一", "view::ToggleSidebar")})}},
                {"显示", {MenuItem::action_item("侧栏", "view::ToggleSidebar", true)}}});
  int created = 0;
  t->on_action("workspace::NewSession", [&](Window*) { ++created; });
  auto w = t.open({600, 400}, [](Window&) { return div().id("content").size_full(); });
  EXPECT_EQ(w.get("menu-bar").bounds.height, 28);
  EXPECT_EQ(w.get("content").bounds.y, 28);
  EXPECT_FALSE(w.find("menu-dropdown"));
  w.click(ElementId("menu-title", 0));
  auto dd = w.find("menu-dropdown");
  ASSERT_TRUE(dd);
  EXPECT_NE(dd->text.find("Ctrl+Shift+N"), std::string::npos);
  EXPECT_TRUE(w.get(ElementId("menu-title", 0)).expanded);
  w.click(ElementId("menu-item", 0));
  EXPECT_EQ(created, 1);
  EXPECT_FALSE(w.find("menu-dropdown"));
  // The second menu opens under its own title; a click outside closes it.
  w.click(ElementId("menu-title", 1));
  EXPECT_EQ(w.get("menu-dropdown").bounds.x, w.get(ElementId("menu-title", 1)).bounds.x);
  EXPECT_TRUE(w.get(ElementId("menu-item", 0)).selected);
  w.click({300, 300});
  EXPECT_FALSE(w.find("menu-dropdown"));
}

}  // namespace
}  // namespace tarv::ui
