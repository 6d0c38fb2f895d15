// The frame around the current section: the navigation rail (unless the
// window's sidebar carries it), the header with the section's title and
// the refresh button, the disconnected note and the status line.

#include <fmt/format.h>

#include "icons/icons.hpp"
#include "integrations/agent_attention.hpp"
#include "settings/layout.hpp"
#include "settings/navigation.hpp"
#include "settings/option_controls.hpp"
#include "settings/roles.hpp"
#include "settings/settings_view.hpp"
#include "widgets/buttons.hpp"

namespace tarv::app::settings {

namespace {

constexpr std::string_view disconnected_text = "后台未连接；保留当前显示，连接恢复后请刷新。";

}  // namespace

ui::Element SettingsView::nav_rail(const theme::Palette& p, Cx& cx) {
  auto self = cx.weak_entity();
  Navigation nav{section_, integrations::pending_count(integrations_), nav_focus_,
                 [self](std::uint8_t i) {
                   self.update([&](SettingsView& v, Cx& cx) { v.show_section(i, cx); });
                 }};
  return nav_list(p, nav)
      .flex_shrink_0()
      .w(ui::px(184))
      .h_full()
      .pt(ui::rems(1))
      .p_x(ui::rems(0.5f))
      .border_r(1)
      .border_color(ui::rgba(roles(p).card_border));
}

ui::Element SettingsView::header(const theme::Palette& p, Cx& cx) {
  const auto& s = settings::section(section_);
  const bool active = enabled() && !pipeline_.refreshing;
  auto self = cx.weak_entity();
  auto refresh =
      ui::icon_button(p, "icons/sync.svg", "settings-refresh",
                      section_ == 0 ? "重新检查全部 Agent 与接入状态" : "刷新设置与接入状态")
          .on_click([self, active](const ui::ClickEvent&, ui::Window&) {
            if (!active) return;
            self.update([](SettingsView& v, Cx& cx) { v.refresh_pressed(cx); });
          });
  if (!active) refresh = std::move(refresh).opacity(0.45f);
  return ui::div()
      .flex_row()
      .flex_shrink_0()
      .items_start()
      .gap(ui::rems(1))
      .child(ui::div()
                 .id("settings-title")
                 .flex_col()
                 .flex_grow(1)
                 .min_w(ui::px(0))
                 .gap(ui::rems(0.25f))
                 .child(ui::div()
                            .text_size(ui::px(18))
                            .font_weight(600)
                            .child(ui::text(std::string(s.title))))
                 .child(ui::div()
                            .text_size(ui::px(12))
                            .line_height(ui::px(18))
                            .text_color(ui::rgb(p.text_secondary))
                            .child(ui::text(std::string(s.description)))))
      .child(std::move(refresh));
}

void SettingsView::watch_font_focus(ui::Window& window, Cx& cx) {
  if (font_focus_watched_) return;
  font_focus_watched_ = true;
  // The candidate list follows the font field's focus, which changes
  // without any event of the view; read after the window's own update.
  window.on_focus_change([self = cx.weak_entity()](ui::Window& w) {
    w.app().defer([self, w = &w] {
      self.update([&](SettingsView& v, Cx& cx) {
        const bool now = v.font_input_.read().focus_handle.is_focused(*w);
        if (now == v.font_focused_) return;
        v.font_focused_ = now;
        cx.notify();
      });
    });
  });
}

ui::Element SettingsView::render(ui::Window& window, Cx& cx) {
  watch_font_focus(window, cx);
  font_focused_ = font_input_.read().focus_handle.is_focused(window);
  const auto& p = theme::palette(cx.app());
  const bool on = enabled();
  auto content = ui::div()
                     .id("settings-content")
                     .flex_col()
                     .w_full()
                     .max_w(ui::px(720))
                     .ml_auto()
                     .mr_auto()
                     .pt(ui::px(28))
                     .p_x(ui::rems(2))
                     .pb(ui::rems(2))
                     .gap(ui::rems(1))
                     .child(header(p, cx));
  if (!connected())
    content = std::move(content).child(note(p, std::string(disconnected_text), p.warning));
  if (const auto line = status_line(); !line.empty()) {
    auto status =
        note(p, std::string(line), pipeline_.busy || pipeline_.refreshing ? p.accent : p.text_muted)
            .id("settings-status");
    // An operation whose outcome never arrived can be looked up by its
    // receipt instead of being sent again.
    if (!pipeline_.busy && last_request_id_ && outcome_unknown_)
      status = std::move(status).child(receipt_button(p, cx));
    content = std::move(content).child(std::move(status));
  }
  // The scroll column grows with its content: nothing in it shrinks.
  content = std::move(content).child(section_body(p, on, window, cx).flex_shrink_0());
  auto root = ui::div()
                  .id("settings")
                  .flex_row()
                  .size_full()
                  .track_focus(focus_)
                  .bg(ui::rgb(p.base_fill))
                  .text_color(ui::rgb(p.text_primary));
  if (!nav_in_sidebar_) root = std::move(root).child(nav_rail(p, cx));
  return std::move(root).child(ui::div()
                                   .id("settings-scroll")
                                   .flex_grow(1)
                                   .min_w(ui::px(0))
                                   .h_full()
                                   .overflow_y_scroll()
                                   .track_scroll(scroll_)
                                   .child(std::move(content)));
}

ui::Element SettingsView::section_body(const theme::Palette& p, bool enabled, ui::Window& window,
                                       Cx& cx) {
  switch (section_) {
    case 0: return ai_body(p, enabled, cx);
    case 1: return phones_body(p, cx);
    case 2: return notifications_body(p, enabled, cx);
    case 3: return terminal_body(p, enabled, font_focused_, cx);
    case 4: return shortcuts_body(p, cx);
    case 5: return launchers_body(p, enabled, window, cx);
    case 6: return editor_body(p, enabled, window, cx);
    case 7: return permissions_body(p, window, cx);
    case 8: return updates_body(p, cx);
    default: return pending_body(p);
  }
}

ui::Element SettingsView::pending_body(const theme::Palette& p) {
  return card(p).child(empty_note(p, "这一页的设置还在整理中。"));
}

ui::Element SettingsView::keyed_switch(const theme::Palette& p, std::string id, std::string label,
                                       std::string description, std::string key, bool on,
                                       bool enabled, Cx& cx) {
  auto self = cx.weak_entity();
  auto toggle = switch_control(p, std::move(id), label, on, enabled, [self, key, on] {
    self.update([&](SettingsView& v, Cx& cx) {
      json::Object patch;
      patch.set(key, json::Value(!on));
      v.save_settings(std::move(patch), false, "正在保存设置…", cx);
    });
  });
  return row_with(p, std::move(label), std::move(description), std::move(toggle));
}

}  // namespace tarv::app::settings
