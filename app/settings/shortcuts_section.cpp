// The shortcut editor: every rebindable shortcut in its group with the
// keys in force, a recorder that takes the next key pressed as the new
// binding (the key map's own rules decide whether it may), per-line and
// global resets, and the fixed keys no shortcut can take. The key map is
// the desktop's own, so nothing here waits for the service.

#include <fmt/format.h>

#include "icons/icons.hpp"
#include "keymap/key_map.hpp"
#include "keymap/shortcuts.hpp"
#include "settings/layout.hpp"
#include "settings/settings_view.hpp"
#include "widgets/buttons.hpp"

namespace tarv::app::settings {

namespace {

// Shared by record and reset_keys; the braces take the error chain keymap::apply returned. It goes
// through fmt::runtime, so a placeholder without an argument would throw at run time instead of
// failing the build.
constexpr std::string_view save_failed = "没能保存快捷键，原来的按键不变：{}";

struct Group {
  std::string_view caption;
  // Matched against the group number of each shortcut in the key map. The order of the table below
  // is the order on the page, and a shortcut whose number is not listed there gets no row.
  int group;
};
constexpr Group groups[] = {
    {"应用与窗口", 0}, {"会话", 1}, {"面板", 2}, {"分屏", 3}, {"终端字号", 4}};

// An id the key map does not know yields an empty title, so a status line built from it shows
// empty quotes.
std::string shortcut_title(std::string_view id) {
  const auto* s = keymap::find_shortcut(id);
  return s ? std::string(s->title) : std::string();
}

// The zero minimum width lets the title shrink below its text width inside a row; without it the
// ellipsis would not take effect and a long title would push the keys aside.
ui::Element title(const theme::Palette& p, std::string text) {
  return ui::div()
      .flex_grow(1)
      .min_w(ui::px(0))
      .text_size(ui::px(13))
      .text_color(ui::rgb(p.text_primary))
      .whitespace_nowrap()
      .text_ellipsis()
      .child(ui::text(std::move(text)));
}

// An empty list becomes a muted placeholder, so a row without keys still has something on its
// right. The chips refuse to shrink, which leaves the title to give way in a narrow window.
ui::Element chips(const theme::Palette& p, const std::vector<std::string>& keys) {
  if (keys.empty())
    return ui::div()
        .text_size(ui::px(12))
        .text_color(ui::rgb(p.text_muted))
        .child(ui::text("未设置"));
  auto row = ui::div().flex_row().flex_shrink_0().gap(ui::px(4));
  for (const auto& k : keys) row = std::move(row).child(ui::kbd(p, keymap::label(k)));
  return row;
}

ui::Element group_block(const theme::Palette& p, std::string caption, ui::Element rows) {
  return ui::div()
      .flex_col()
      .gap(ui::px(6))
      .child(ui::caption(p, std::move(caption)))
      .child(card(p).child(std::move(rows)));
}

struct Tip {
  icons::Icon icon;
  std::string_view title;
  // May hold one {} for the click modifier; tip_row fills it in.
  std::string_view detail;
};
// The primary modifier held for a click on a path is Ctrl on Linux.
constexpr std::string_view click_modifier = "Ctrl";
constexpr Tip tips[] = {
    {icons::Icon::FolderPlus, "拖文件夹加项目，拖图片或文件给 AI",
     "把文件夹拖到开始页或侧栏即可添加项目；把图片或文件直接拖进终端（或点标题栏图片按钮），"
     "路径会自动填入输入框。"},
    {icons::Icon::Files, "直接点开 AI 提到的文档和链接",
     "按住 {} + 点击终端里的文件路径或网址：项目内文档在右侧排版预览，网址直接用浏览器打开。"},
    {icons::Icon::Copy, "选中内容一键转交给另一个助手",
     "在终端或右侧文档中选中文字后右键，可以复制，或直接粘贴到同项目里另一个运行中的 AI "
     "助手输入框。"},
    {icons::Icon::Bell, "关掉窗口后任务仍会在后台继续",
     "顺手关闭窗口不会打断正在运行的会话，需要你确认或完成时自动通知；想彻底退出后台请在菜单里选"
     "「完全退出」。"},
    {icons::Icon::Phone, "离开电脑也能用手机随时盯着",
     "在「设置 › 手机远程」扫码配对后，出门也能在手机上看实时进度、一键放行或发语音和图片。"},
};

ui::Element tip_row(const theme::Palette& p, const Tip& tip) {
  // Only a text with the placeholder is parsed as a format: "按住 {} + 点击" becomes "按住 Ctrl + 点击",
  // while the other tips are copied as they are.
  const auto detail = tip.detail.find("{}") == std::string_view::npos
                          ? std::string(tip.detail)
                          : fmt::format(fmt::runtime(tip.detail), click_modifier);
  return ui::div()
      .flex_row()
      .items_start()
      .gap(ui::rems(0.75f))
      .p_x(ui::rems(1))
      .p_y(ui::px(10))
      .child(ui::div()
                 .pt(ui::px(1))
                 .text_color(ui::rgb(p.text_secondary))
                 .child(icons::sized(tip.icon, 16)))
      .child(ui::div()
                 .flex_col()
                 .flex_1()
                 .min_w(ui::px(0))
                 .gap(ui::px(2))
                 .child(ui::div()
                            .text_size(ui::px(13))
                            .text_color(ui::rgb(p.text_primary))
                            .child(ui::text(std::string(tip.title))))
                 .child(ui::div()
                            .text_size(ui::px(12))
                            .text_color(ui::rgb(p.text_muted))
                            .child(ui::text(detail))));
}

ui::Element line(const theme::Palette& p, std::string text, ui::Element right) {
  return ui::div()
      .flex_row()
      .items_center()
      .min_h(ui::px(40))
      .p_x(ui::rems(1))
      .gap(ui::rems(1))
      .child(title(p, std::move(text)))
      .child(std::move(right));
}

}  // namespace

void SettingsView::start_recording(std::string id, ui::Window& window, Cx& cx) {
  // A click on the line already recording cancels it. A click on another line moves the recording
  // there and drops the message that belonged to the old one.
  if (recording_target_ == id) {
    stop_recording(cx);
    return;
  }
  recording_target_ = std::move(id);
  recording_message_.reset();
  // One interceptor serves the whole recording. It reads the target through record at each key
  // press, so moving from line to line needs no new one.
  if (!intercepting_) {
    intercepting_ = true;
    // The app holds the interceptor, so it captures a weak handle and does not keep the view
    // alive. When the update does not run, consumed stays false and the key goes on to the window.
    auto self = cx.weak_entity();
    auto focus = focus_;
    cx.app().set_key_interceptor([self, focus](const ui::KeyDownEvent& e, ui::Window& w) {
      bool consumed = false;
      self.update([&](SettingsView& v, Cx& vcx) {
        // With the focus inside the scene each key is swallowed, even one record ignores, so it
        // cannot also trigger its present shortcut. With the focus elsewhere the recording ends
        // and the key passes through.
        if (focus.contains_focused(w)) {
          consumed = true;
          v.record(e.keystroke, vcx);
        } else {
          v.stop_recording(vcx);
        }
      });
      return consumed;
    });
  }
  // The interceptor ends the recording when the scene lacks the focus, so without this the first
  // key could be lost. A focus already inside is left where it is.
  if (!focus_.contains_focused(window)) focus_.focus(window);
  cx.notify();
}

// Can be called with nothing recording, as reset_keys does: the interceptor is then left alone.
void SettingsView::stop_recording(Cx& cx) {
  recording_target_.reset();
  recording_message_.reset();
  if (intercepting_) {
    intercepting_ = false;
    // Released after the keystroke being handled has finished.
    auto& app = cx.app();
    // This can run from inside the interceptor itself, and replacing that function at once would
    // destroy the closure still executing.
    app.defer([&app] { app.set_key_interceptor(nullptr); });
  }
  cx.notify();
}

// Puts off the whole stop, where stop_recording puts off only the interceptor's release: the
// target stays set until the current key has been handled.
void SettingsView::stop_after_key(Cx& cx) {
  auto self = cx.weak_entity();
  cx.app().defer([self] { self.update([](SettingsView& v, Cx& vcx) { v.stop_recording(vcx); }); });
}

// Ends the recording on a plain Escape or an accepted key, whether or not the save succeeds. A
// press that gives no key, or one the key map refuses, leaves it waiting for another.
void SettingsView::record(const ui::Keystroke& press, Cx& cx) {
  if (!recording_target_) return;
  // Escape with a modifier is not a cancel; it goes on to the key map like other presses.
  if (press.key == "escape" && !press.modifiers.any()) {
    stop_after_key(cx);
    return;
  }
  const auto key = keymap::recorded(press);
  if (!key) return;
  auto& app = cx.app();
  // Works out the new overrides without putting them in force; that happens in apply, so a refusal
  // here changes nothing.
  auto next = keymap::assign(keymap::current(app), *recording_target_, *key);
  if (!next) {
    recording_message_ = next.error();
    cx.notify();
    return;
  }
  // The outcome goes to the status line, since the message under the row is cleared when the
  // recording stops.
  if (auto saved = keymap::apply(app, *next); !saved)
    pipeline_.status_text = fmt::format(fmt::runtime(save_failed), saved.error().chain());
  else
    pipeline_.status_text =
        fmt::format("“{}”改为 {}", shortcut_title(*recording_target_), keymap::label(*key));
  stop_after_key(cx);
  cx.notify();
}

// With an id one shortcut is reset, without one all of them. Recording stops first, so no line
// still waits for a key while its binding changes.
void SettingsView::reset_keys(std::optional<std::string> id, Cx& cx) {
  stop_recording(cx);
  auto& app = cx.app();
  if (id) {
    // A refusal goes to the status line, because the message under a row is drawn only while that
    // row records.
    auto next = keymap::reset(keymap::current(app), *id);
    if (!next) {
      pipeline_.status_text = next.error();
    } else if (auto saved = keymap::apply(app, *next); !saved) {
      pipeline_.status_text = fmt::format(fmt::runtime(save_failed), saved.error().chain());
    } else {
      pipeline_.status_text = fmt::format("“{}”已恢复默认", shortcut_title(*id));
    }
  } else if (auto saved = keymap::apply(app, {}); !saved) {
    pipeline_.status_text = fmt::format(fmt::runtime(save_failed), saved.error().chain());
  } else {
    pipeline_.status_text = "所有快捷键已恢复默认";
  }
  cx.notify();
}

ui::Element SettingsView::shortcuts_body(const theme::Palette& p, Cx& cx) {
  // Read once per render, so the keys shown and the reset buttons agree with each other.
  const auto overrides = keymap::current(cx.app());
  auto self = cx.weak_entity();
  auto body = ui::div().flex_col().gap(ui::rems(1));
  auto tip_rows = ui::div().id("keys-tips").flex_col();
  for (const auto& tip : tips) tip_rows = std::move(tip_rows).child(tip_row(p, tip));
  body = std::move(body).child(group_block(p, "常用顺手技巧", std::move(tip_rows)));
  auto hint = ui::div()
                  .flex_row()
                  .items_center()
                  .gap(ui::rems(1))
                  .child(ui::div()
                             .flex_grow(1)
                             .text_size(ui::px(12))
                             .text_color(ui::rgb(p.text_muted))
                             .child(ui::text("点按键可以录入新的快捷键，Esc 取消。")));
  if (!overrides.empty())
    hint = std::move(hint).child(
        ui::secondary_button(p, "icons/restore.svg", "全部恢复默认", "keys-reset-all")
            .on_click([self](const ui::ClickEvent&, ui::Window&) {
              self.update([](SettingsView& v, Cx& cx) { v.reset_keys(std::nullopt, cx); });
            }));
  body = std::move(body).child(std::move(hint));

  for (const auto& g : groups) {
    auto rows = ui::div().flex_col();
    bool any = false;
    for (const auto& s : keymap::shortcuts()) {
      // A shortcut without default keys gets no row, and a group left with no rows is dropped
      // together with its caption.
      if (s.group != g.group || s.defaults.empty()) continue;
      any = true;
      const std::string id(s.id);
      const bool here = recording_target_ == id;
      auto right = here ? ui::div()
                              .text_size(ui::px(12))
                              .text_color(ui::rgb(p.accent))
                              .child(ui::text("按下新的快捷键…"))
                        : chips(p, keymap::keys(overrides, id));
      auto row = ui::div()
                     .id("keys-" + id)
                     .role(ui::Role::Button)
                     .aria_label(fmt::format("更改“{}”的快捷键", s.title))
                     .flex_row()
                     .items_center()
                     .min_h(ui::px(40))
                     .p_x(ui::rems(1))
                     .gap(ui::rems(0.75f))
                     .cursor_pointer()
                     .hover([h = ui::rgba(p.hover_fill)](ui::Style& st) { st.background = h; })
                     .on_click([self, id](const ui::ClickEvent&, ui::Window& w) {
                       self.update([&](SettingsView& v, Cx& cx) { v.start_recording(id, w, cx); });
                     })
                     .child(title(p, std::string(s.title)))
                     .child(std::move(right));
      if (here) row = std::move(row).bg(ui::rgba(p.selected_fill));
      // Depends on an override being present, not on comparing its keys with the defaults.
      if (overrides.contains(id))
        row = std::move(row).child(
            ui::icon_button(p, "icons/restore.svg", "keys-reset-" + id, "恢复默认")
                .on_click([self, id](const ui::ClickEvent&, ui::Window& w) {
                  // The button sits inside the clickable row; without this the same click would
                  // reach the row and start recording the shortcut just reset.
                  w.stop_propagation();
                  self.update([&](SettingsView& v, Cx& cx) { v.reset_keys(id, cx); });
                }));
      rows = std::move(rows).child(std::move(row));
      // Follows the recording row directly, so a refusal appears beside the line it concerns.
      if (here && recording_message_)
        rows = std::move(rows).child(ui::div()
                                         .id("keys-message")
                                         .p_x(ui::rems(1))
                                         .pb(ui::px(8))
                                         .text_size(ui::px(12))
                                         .text_color(ui::rgb(p.warning))
                                         .child(ui::text(*recording_message_)));
    }
    if (any) body = std::move(body).child(group_block(p, std::string(g.caption), std::move(rows)));
  }

  auto fixed = ui::div().flex_col();
  // Built with line, which has no click handler, so these rows cannot start a recording.
  for (const auto& f : keymap::fixed_on()) {
    std::vector<std::string> keys(f.keystrokes.begin(), f.keystrokes.end());
    fixed = std::move(fixed).child(line(p, std::string(f.description), chips(p, keys)));
  }
  return std::move(body).child(group_block(p, "固定按键（不能更改）", std::move(fixed)));
}

}  // namespace tarv::app::settings
