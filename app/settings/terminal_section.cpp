// The appearance and terminal section: theme, terminal font family, size,
// line height, weight and character width, and the terminal switches.
// Every control sends a one-key patch at once; only the font family field
// waits for the user to save it.

#include <fmt/format.h>

#include <cmath>

#include "settings/font_candidates.hpp"
#include "settings/installed_fonts.hpp"
#include "settings/layout.hpp"
#include "settings/option_controls.hpp"
#include "settings/settings_view.hpp"
#include "tarv/text/white_space.hpp"
#include "terminal/fonts.hpp"
#include "text_input/text_input.hpp"

namespace tarv::app::settings {

namespace {

// The shortest spelling of a size: 13 as "13", 12.5 as "12.5".
std::string size_text(float size) { return fmt::format("{}", size); }

}  // namespace

// Looks in font_traits_ first and otherwise measures the face recorded in font_faces_. The default
// for a family without a face is cached as well, so a face added later for that name is picked up
// only once its entry in font_traits_ is gone. The cache matters because the candidate list asks
// for each row at each draw.
FontTraits SettingsView::font_traits(const std::string& family) {
  if (auto it = font_traits_.find(family); it != font_traits_.end()) return it->second;
  // Measured once per family for the view's life, in the font's own file:
  // the text system knows only the fonts installed when the desktop
  // started. A font that cannot be measured counts as neither monospace
  // nor Chinese.
  const auto face = font_faces_.find(family);
  const auto traits = face == font_faces_.end() ? FontTraits{} : measure_font_traits(face->second);
  font_traits_.emplace(family, traits);
  return traits;
}

// Lists the installed fonts that font_candidates picks for the text in the font field, one row per
// name with a sample in that font and its traits. The typed text picks the rows, while family, the
// saved setting, only decides which row is marked as chosen; typing therefore leaves the mark on
// the saved font.
ui::Element SettingsView::font_candidate_list(const theme::Palette& p, bool enabled,
                                              std::string_view family, Cx& cx) {
  auto list = ui::div().id("font-candidates").flex_col().p_x(ui::rems(1)).pb(ui::px(10));
  const auto names = font_candidates(installed_fonts_, font_input_.read().text());
  if (names.empty())
    return std::move(list).child(ui::div()
                                     .p_y(ui::px(6))
                                     .text_size(ui::px(12))
                                     .text_color(ui::rgb(p.text_muted))
                                     .child(ui::text(std::string(no_candidates_text))));
  auto self = cx.weak_entity();
  for (const auto& name : names) {
    // Uses the same matching as the missing check in terminal_body, on a list of just this name,
    // so the two agree on which spellings count as the same font. An empty family means the system
    // font, and no row is marked then.
    const bool chosen = !family.empty() && terminal::fonts::find_family({name}, family).has_value();
    auto row = ui::div()
                   .id(font_candidate_id(name))
                   .role(ui::Role::Button)
                   .aria_label(enabled ? name : fmt::format("{}，暂不可用", name))
                   .aria_selected(chosen)
                   .flex_row()
                   .items_center()
                   .gap(ui::rems(0.75f))
                   .h(ui::px(30))
                   .p_x(ui::px(8))
                   .rounded(6)
                   .child(ui::div()
                              .w(ui::px(180))
                              .flex_shrink_0()
                              .text_size(ui::px(13))
                              .text_ellipsis()
                              .child(ui::text(name)))
                   .child(ui::div()
                              .flex_1()
                              .min_w(ui::px(0))
                              .font_family(name)
                              .text_size(ui::px(13))
                              .text_ellipsis()
                              .child(ui::text(std::string(font_preview_text))))
                   .child(ui::div()
                              .flex_shrink_0()
                              .text_size(ui::px(11))
                              .text_color(ui::rgb(p.text_muted))
                              .child(ui::text(std::string(traits_text(font_traits(name))))));
    if (chosen) row = std::move(row).bg(ui::rgba(p.selected_fill));
    // A disabled list still shows its rows and the mark, but has no pointer cursor, hover fill or
    // press handler; the aria label says the font is unavailable.
    if (enabled)
      row = std::move(row)
                .cursor_pointer()
                .hover([h = ui::rgba(p.hover_fill)](ui::Style& st) { st.background = h; })
                // On the press: the release would land after the field lost
                // the focus and the list was gone.
                .on_mouse_down(
                    ui::MouseButton::Left, [self, name](const ui::MouseDownEvent&, ui::Window&) {
                      self.update([&](SettingsView& v, Cx& cx) {
                        // The field is filled before save_font, which gets no name as an argument.
                        // The name is a copy held by the handler, since names is local to the
                        // draw.
                        v.font_input_.update([&](input::TextInput& t, input::TextInput::Cx& icx) {
                          t.set_text(name, icx);
                        });
                        v.save_font(cx);
                      });
                    });
    list = std::move(list).child(std::move(row));
  }
  return list;
}

// Draws three cards from settings_: look and font, two switches, and the advanced options. enabled
// switches off the controls that change settings, font_focused adds the candidate list, and
// advanced_open_, which lives in the view, adds the rows of the last card.
ui::Element SettingsView::terminal_body(const theme::Palette& p, bool enabled, bool font_focused,
                                        Cx& cx) {
  const auto& s = settings_;
  auto self = cx.weak_entity();
  // One click, one key: the value goes as it is drawn now.
  const auto send = [self](std::string key, json::Value value) {
    return [self, key = std::move(key), value = std::move(value)] {
      self.update([&](SettingsView& v, Cx& cx) {
        // Only the clicked key goes in: a theme click sends terminal_theme and none of the other
        // values drawn beside it, which may be out of date by then.
        json::Object patch;
        patch.set(key, value);
        v.save_settings(std::move(patch), false, "正在保存设置…", cx);
      });
    };
  };
  const auto group = [] { return ui::div().flex_row().flex_wrap().gap(ui::px(6)).flex_shrink_0(); };

  // Four choices are wider than the row leaves them: they wrap.
  auto themes = group().flex_shrink(1).min_w(ui::px(0)).justify_end();
  for (const auto& o : theme_options())
    themes = std::move(themes).child(control(p, std::string(o.label), theme_id(o.value), enabled,
                                             s.terminal_theme == o.value,
                                             send("terminal_theme", json::Value(o.value))));

  // Both buttons carry a size worked out from the one drawn, so two clicks before the next draw
  // send the same size and not two steps. The limits stop the buttons at the ends: at 8 the minus
  // is off, at 36 the plus.
  const float size = s.terminal_font_size;
  auto sizes =
      group()
          .items_center()
          .child(control(p, "\u2212", "font-smaller", enabled && size > 8.0f, false,
                         send("terminal_font_size",
                              json::Value(static_cast<double>(stepped_font_size(size, -1))))))
          .child(ui::div()
                     .id("font-size")
                     .w(ui::px(48))
                     .flex_row()
                     .justify_center()
                     .text_size(ui::px(12))
                     .child(ui::text(size_text(size) + " pt")))
          .child(control(p, "+", "font-larger", enabled && size < 36.0f, false,
                         send("terminal_font_size",
                              json::Value(static_cast<double>(stepped_font_size(size, 1))))));

  auto heights = group();
  for (const auto& o : line_height_options())
    heights = std::move(heights).child(
        control(p, std::string(o.label), line_height_id(o.value), enabled,
                line_height_selected(s.terminal_line_height, o.value),
                send("terminal_line_height", json::Value(static_cast<double>(o.value)))));

  // Held in a local because value_or returns a temporary, and family, which may point into it, is
  // used until the candidate list is built.
  const std::string stored_family = s.terminal_font_family.value_or("");
  const auto family = text::trim_white_space(stored_family);
  // An empty installed_fonts_ gives nothing to compare with, so no font is reported missing then;
  // without that test every saved name would be. A name of spaces alone trims to empty and counts
  // as the system font.
  const bool missing = !family.empty() && !installed_fonts_.empty() &&
                       !terminal::fonts::find_family(installed_fonts_, family);
  const std::string family_note =
      missing ? fmt::format("本机没有安装“{}”，终端暂用系统等宽字体。", family)
              : std::string(
                    "从本机已装的字体里选，或输入名字后回车；留空使用系统等宽字体。"
                    "想让中文和英文对齐，可以先安装更纱黑体（Sarasa Mono SC）或 Maple "
                    "Mono CN。");
  // The save button stays off until font_dirty_ is set. Its handler carries no value, unlike those
  // from send: save_font runs on the view's state at the click and not at the draw.
  auto font_field =
      group()
          .items_center()
          .child(ui::div().w(ui::px(220)).child(ui::cached_view(font_input_)))
          .child(control(p, "保存", "font-save", enabled && font_dirty_, false, [self] {
            self.update([](SettingsView& v, Cx& cx) { v.save_font(cx); });
          }));

  auto first =
      card(p)
          .child(row_with(p, "外观主题",
                          "同时控制窗口外观、终端画布和 ANSI 配色，并同步通知运行中的 "
                          "Agent CLI 与已连接手机。默认跟随系统浅色／深色切换。",
                          std::move(themes)))
          .child(row_with(p, "字体大小", "支持 8–36 pt，只改变终端排版。", std::move(sizes)))
          .child(row_with(p, "终端行高",
                          "调整终端行与行之间的呼吸空间；推荐“标准 1.35”，"
                          "长对话和代码块更容易扫读。",
                          std::move(heights)))
          .child(row_with(p, "等宽字体", family_note, std::move(font_field)));
  // Added after the font row, so it opens directly below it. This body measures fonts only through
  // the list, so drawing it without the focus measures none.
  if (font_focused) first = std::move(first).child(font_candidate_list(p, enabled, family, cx));

  // Each switch gets an element id with hyphens and a settings key with underscores: "keep-awake"
  // is the id, "keep_awake" the key.
  auto second =
      card(p)
          .child(keyed_switch(p, "confirm-paste", "多行粘贴前确认",
                              "只在程序没有开启粘贴保护时提醒（Claude Code、Codex "
                              "等会开启，不会打断）；避免多行文本被当作命令逐行执行。",
                              "confirm_paste", s.confirm_paste, enabled, cx))
          .child(keyed_switch(p, "keep-awake", "Agent 工作时不让电脑睡眠",
                              "有 Agent 正在运行时阻止电脑自动睡眠，全部停下一分钟后恢复；"
                              "合上笔记本仍会睡眠。关闭窗口后照样生效。",
                              "keep_awake", s.keep_awake, enabled, cx));

  // The header stays in the card whether it is open or closed; its label, aria state, wording and
  // arrow all come from advanced_open_ and have to change together.
  auto toggle =
      ui::div()
          .id("terminal-advanced-toggle")
          .role(ui::Role::Button)
          .aria_label(advanced_open_ ? "收起高级终端选项" : "展开高级终端选项")
          .aria_expanded(advanced_open_)
          .flex_row()
          .items_center()
          .min_h(ui::px(52))
          .p_x(ui::rems(1))
          .gap(ui::rems(1))
          .cursor_pointer()
          .hover([h = ui::rgba(p.hover_fill)](ui::Style& st) { st.background = h; })
          .on_click([self](const ui::ClickEvent&, ui::Window&) {
            // Expanding is no change to the service: it works while busy.
            self.update([](SettingsView& v, Cx& cx) {
              // Nothing is sent here, so notify is what brings the redraw.
              v.advanced_open_ = !v.advanced_open_;
              cx.notify();
            });
          })
          .child(
              ui::div()
                  .flex_col()
                  .flex_grow(1)
                  .min_w(ui::px(0))
                  .gap(ui::px(2))
                  .child(ui::div()
                             .text_size(ui::px(13))
                             .font_weight(500)
                             .child(ui::text("高级终端选项")))
                  .child(ui::div()
                             .text_size(ui::px(12))
                             .text_color(ui::rgb(p.text_muted))
                             .child(ui::text("字重、字距、OSC 52 剪贴板、Shell 环境与 Option 键"))))
          .child(ui::div()
                     .flex_row()
                     .items_center()
                     .gap(ui::px(4))
                     .text_size(ui::px(12))
                     .text_color(ui::rgb(p.text_secondary))
                     .child(ui::text(advanced_open_ ? "收起" : "展开"))
                     .child(ui::glyph(
                         advanced_open_ ? "icons/chevron-down.svg" : "icons/chevron-right.svg",
                         p.text_secondary)));
  auto third = card(p).child(std::move(toggle));
  // The rows are built only while open; closing removes them and leaves the settings untouched.
  if (advanced_open_) {
    auto weights = group();
    // Weights go out as whole numbers, so 500 and not 500.0, while sizes, heights and widths go
    // out as doubles.
    for (const auto& o : font_weight_options())
      weights = std::move(weights).child(
          control(p, std::string(o.label), font_weight_id(o.value), enabled,
                  font_weight_selected(s.terminal_font_weight, o.value),
                  send("terminal_font_weight", json::Value(static_cast<unsigned>(o.value)))));
    auto widths = group();
    // The value scales the width of a cell: a pane that holds 100 cells at 1.0 holds about 108 at
    // 0.92, since 100 / 0.92 is 108.7, which is the 8% in the note below.
    for (const auto& o : cell_width_options())
      widths = std::move(widths).child(
          control(p, std::string(o.label), cell_width_id(o.value), enabled,
                  cell_width_selected(s.terminal_cell_width, o.value),
                  send("terminal_cell_width", json::Value(static_cast<double>(o.value)))));
    auto alts = group();
    // A stored value that equals none of the options leaves all of them unmarked.
    for (const auto& o : option_as_alt_options())
      alts = std::move(alts).child(control(p, std::string(o.label), option_as_alt_id(o.value),
                                           enabled, s.option_as_alt == o.value,
                                           send("option_as_alt", json::Value(o.value))));
    third =
        std::move(third)
            .child(row_with(p, "终端字重",
                            "调整终端正文的笔画粗细；深色背景或高分屏下选“中等 500”更清晰。",
                            std::move(weights)))
            .child(row_with(p, "终端字距",
                            "调整每个字符占用的横向宽度；分屏较窄或表格较宽时，选“紧凑 "
                            "0.92”能在一行多显示约 8% 内容，减少折行。",
                            std::move(widths)))
            .child(keyed_switch(p, "clipboard-write", "允许程序写入剪贴板",
                                "终端程序（如全屏 CLI 拖选复制）通过 OSC 52 "
                                "写剪贴板；只接受实时输出，不处理历史重放。",
                                "clipboard_write_enabled", s.clipboard_write_enabled, enabled, cx))
            .child(
                keyed_switch(p, "launch-in-login-shell", "用我的 Shell 环境启动 Agent",
                             "先读你的 Shell 配置（如 .bashrc）再启动 Agent，"
                             "代理、模型服务地址等设置才会生效。配置里会自动开 tmux "
                             "或换成别的 Shell 时 Agent 起不来，可以关掉。只影响之后新开的会话。",
                             "launch_in_login_shell", s.launch_in_login_shell, enabled, cx))
            .child(row_with(p, "Alt 键当作 Meta",
                            "当作 Meta 时，Alt 组合键直接交给终端里的程序（如 Claude Code 的 "
                            "Alt+P、Alt+T）；不当作时交给输入法打特殊字符。"
                            "“自动”在美式键盘布局下当作 Meta，其他布局不当作。",
                            std::move(alts)));
  }
  return ui::div()
      .flex_col()
      .gap(ui::rems(1))
      .child(std::move(first))
      .child(std::move(second))
      .child(std::move(third));
}

}  // namespace tarv::app::settings
