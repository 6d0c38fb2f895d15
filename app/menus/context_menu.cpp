#include "menus/context_menu.hpp"

#include "sidebar/status_vocabulary.hpp"

#include "tarv/ui/window.hpp"
#include "widgets/buttons.hpp"
#include "widgets/hover_tip.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::menus {

using Kind = ui::ContextMenuItem::Kind;

bool steppable(const ui::ContextMenuItem& entry) {
  if (!entry.enabled) return false;
  return entry.kind == Kind::Item || (entry.kind == Kind::Target && entry.command != nullptr);
}

namespace {

std::optional<protocol::Tone> status_tone(ui::DotTone tone) {
  switch (tone) {
    case ui::DotTone::Attention: return protocol::Tone::Attention;
    case ui::DotTone::Working: return protocol::Tone::Working;
    case ui::DotTone::Done: return protocol::Tone::Done;
    case ui::DotTone::Failed: return protocol::Tone::Failed;
    case ui::DotTone::None: break;
  }
  return std::nullopt;
}

}  // namespace

void Menu::step(bool forward) {
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (steppable(entries[i])) rows.push_back(i);
  if (rows.empty()) return;
  const auto n = rows.size();
  std::size_t at = forward ? 0 : n - 1;
  for (std::size_t i = 0; i < n; ++i)
    if (cursor && rows[i] == *cursor) at = forward ? (i + 1) % n : (i + n - 1) % n;
  cursor = rows[at];
}

KeyEffect key_effect(const ui::Keystroke& key) {
  const auto& m = key.modifiers;
  const bool command_modifier = m.control || m.alt || m.platform;
  if (key.key == "escape") return KeyEffect::Dismiss;
  if (command_modifier) return KeyEffect::CloseAndPass;
  if (key.key == "up") return KeyEffect::StepBack;
  if (key.key == "down") return KeyEffect::StepForward;
  if (key.key == "enter" || key.key == "space") return KeyEffect::Choose;
  return KeyEffect::CloseAndPass;
}

ui::Window* ContextMenu::shown_window() const {
  for (auto* w : app_.windows())
    if (w == drawn_in_) return w;
  return nullptr;
}

void ContextMenu::open(Origin origin, std::vector<ui::ContextMenuItem> entries, Cx& cx) {
  // Only a press being dispatched hears this; at any other time it is
  // forgotten before the window's next press.
  if (auto* w = shown_window()) w->keep_focus();
  last_ = origin;
  menu_ = Menu{std::nullopt, std::move(entries), origin};
  cx.notify();
}

void ContextMenu::close(Cx& cx) {
  if (!menu_) return;
  menu_.reset();
  cx.notify();
}

void ContextMenu::step(bool forward, Cx& cx) {
  if (!menu_) return;
  menu_->step(forward);
  cx.notify();
}

bool ContextMenu::key(const ui::Keystroke& key, Cx& cx) {
  if (!menu_) return false;
  switch (key_effect(key)) {
    case KeyEffect::StepBack: step(false, cx); return true;
    case KeyEffect::StepForward: step(true, cx); return true;
    case KeyEffect::Choose:
      if (menu_->cursor && steppable(menu_->entries[*menu_->cursor]))
        choose(*menu_->cursor, cx);
      else
        run_dismiss(cx);
      return true;
    case KeyEffect::Dismiss: run_dismiss(cx); return true;
    case KeyEffect::CloseAndPass: close(cx); return false;
  }
  return false;
}

void ContextMenu::choose(std::size_t index, Cx& cx) {
  if (!menu_ || index >= menu_->entries.size() || !steppable(menu_->entries[index])) return;
  auto entry = std::move(menu_->entries[index]);
  close(cx);
  // The action reaches back into the window, which may be the caller.
  if (entry.command) app_.defer(std::move(entry.command));
}

void ContextMenu::hover(std::size_t index, Cx& cx) {
  if (!menu_ || menu_->cursor == index || !steppable(menu_->entries[index])) return;
  menu_->cursor = index;
  cx.notify();
}

void ContextMenu::run_dismiss(Cx& cx) {
  close(cx);
  if (dismiss) app_.defer(dismiss);
}

ui::Element ContextMenu::row(std::size_t index, Cx& cx) const {
  const auto& c = theme::palette(app_);
  const auto& entry = menu_->entries[index];
  const auto i = static_cast<std::int64_t>(index);
  if (entry.kind == Kind::Separator)
    return ui::div()
        .id(ui::ElementId("menu-sep", i))
        .flex_shrink_0()
        .h(ui::px(1))
        .m_y(ui::px(4))
        .m_x(ui::px(6))
        .bg(ui::rgba(c.divider));
  if (entry.kind == Kind::Note)
    return ui::div()
        .id(ui::ElementId("menu-note", i))
        .flex_row()
        .items_center()
        .flex_shrink_0()
        .min_h(ui::px(28))
        .p_x(ui::px(8))
        .text_size(ui::px(12))
        .text_color(ui::rgb(c.text_muted))
        .child(ui::text(entry.label));
  if (entry.kind == Kind::Target) return target_row(index, cx);
  const bool lit = menu_->cursor == index;
  auto out =
      row_box(index, entry.detail.empty() ? entry.label : entry.label + "，" + entry.detail, cx);
  if (!entry.icon.empty())
    out = std::move(out).child(ui::glyph(entry.icon, entry.destructive ? c.danger
                                                     : lit             ? c.text_primary
                                                                       : c.text_secondary));
  out = std::move(out).child(
      ui::div().flex_1().min_w(ui::px(0)).whitespace_nowrap().text_ellipsis().child(
          ui::text(entry.label)));
  // A row's second text (a target's project, a key) sits at its end.
  for (const auto* end : {&entry.detail, &entry.hint})
    if (!end->empty())
      out = std::move(out).child(ui::div()
                                     .flex_shrink_0()
                                     .pl(ui::px(12))
                                     .whitespace_nowrap()
                                     .text_size(ui::px(11.5f))
                                     .text_color(ui::rgb(c.text_muted))
                                     .child(ui::text(*end)));
  return out;
}

ui::Element ContextMenu::row_box(std::size_t index, std::string label, Cx& cx) const {
  const auto& c = theme::palette(app_);
  const auto& entry = menu_->entries[index];
  const bool lit = menu_->cursor == index;
  auto self = cx.weak_entity();
  auto out = ui::div()
                 .id(ui::ElementId("menu", static_cast<std::int64_t>(index)))
                 .role(ui::Role::MenuItem)
                 .aria_label(std::move(label))
                 .aria_selected(lit)
                 .flex_row()
                 .items_center()
                 .flex_shrink_0()
                 .gap(ui::rems(0.5f))
                 .h(ui::px(28))
                 .p_x(ui::px(8))
                 .rounded(6)
                 .text_size(ui::rems(0.875f))
                 .text_color(ui::rgb(entry.destructive ? c.danger : c.text_primary))
                 .on_mouse_move([self, index](const ui::MouseMoveEvent&, ui::Window&) {
                   self.update([&](ContextMenu& m, Cx& cx) { m.hover(index, cx); });
                 });
  if (lit)
    out = std::move(out).bg(
        ui::rgba(entry.destructive ? theme::tint(c.danger, 0x2E) : c.selected_fill));
  // Chosen by a whole click, press and release on the row, as the
  // keyboard's Enter chooses: the menu is still there when the button goes
  // up, so the release never lands on what the closed menu uncovers, and
  // pressing one row and letting go over another chooses nothing.
  if (steppable(entry))
    return std::move(out).cursor_pointer().on_click(
        [self, index](const ui::ClickEvent& click, ui::Window&) {
          if (click.down.button != ui::MouseButton::Left) return;
          self.update([&](ContextMenu& m, Cx& cx) { m.choose(index, cx); });
        });
  return std::move(out).opacity(0.45f);
}

ui::Element ContextMenu::target_row(std::size_t index, Cx& cx) const {
  const auto& c = theme::palette(app_);
  const auto& entry = menu_->entries[index];
  const bool lit = menu_->cursor == index;
  const auto i = static_cast<std::int64_t>(index);
  auto out =
      row_box(index, entry.detail.empty() ? entry.label : entry.label + "，" + entry.detail, cx);
  // What the target is (its launcher's mark), centred in a fixed box so
  // the titles of marks of every shape line up.
  auto mark = ui::div()
                  .id(ui::ElementId("menu-mark", i))
                  .w(ui::px(16))
                  .flex_shrink_0()
                  .flex_row()
                  .justify_center()
                  .items_center();
  if (!entry.icon.empty())
    mark = std::move(mark).child(ui::sized_icon(entry.icon, 14)
                                     .text_color(ui::rgb(lit ? c.text_primary : c.text_secondary)));
  out = std::move(out).child(std::move(mark));
  out = std::move(out).child(
      ui::div().flex_1().min_w(ui::px(0)).whitespace_nowrap().text_ellipsis().child(
          ui::text(entry.label)));
  if (!entry.detail.empty())
    out = std::move(out).child(ui::div()
                                   .flex_shrink_0()
                                   .whitespace_nowrap()
                                   .text_size(ui::px(12))
                                   .text_color(ui::rgb(c.text_muted))
                                   .child(ui::text(entry.detail)));
  // The same dot the target's row shows elsewhere; an idle or unknown
  // state leaves its place empty, so the rows keep one width.
  auto dot = ui::div().w(ui::px(12)).flex_shrink_0().flex_row().justify_center().items_center();
  if (const auto tone = status_tone(entry.tone))
    dot = std::move(dot).child(
        status::status_dot(*tone, static_cast<std::uint8_t>(theme::active_scheme(app_)),
                           static_cast<std::int64_t>(app_.clock().now_ms()))
            .id(ui::ElementId("menu-dot", i)));
  return std::move(out).child(std::move(dot));
}

ui::Element ContextMenu::render(ui::Window& window, Cx& cx) {
  drawn_in_ = &window;
  if (!menu_) return ui::div().hidden();
  const auto& c = theme::palette(app_);
  auto self = cx.weak_entity();
  const auto keep_focus = [](const ui::MouseDownEvent&, ui::Window& w) { w.keep_focus(); };
  // The window's floating surface: the scheme's fill, border, radius and
  // shadows, as the palette and the notices have them.
  auto list = ui::popover(c)
                  .id("context-menu")
                  .role(ui::Role::Menu)
                  .aria_label("操作")
                  .flex_col()
                  .min_w(ui::px(200))
                  .max_w(ui::px(420))
                  .p(ui::px(5))
                  .occlude()
                  .stop_mouse_propagation()
                  // A press inside the menu leaves the keyboard focus where
                  // it was (the terminal, the row the menu opened from):
                  // the chosen row acts on what held it.
                  .on_mouse_down(ui::MouseButton::Left, keep_focus)
                  .on_mouse_down(ui::MouseButton::Right, keep_focus)
                  // Kept 8 px inside the window, whichever corner it hangs from.
                  .anchored(menu_->origin.at, menu_->origin.corner, 8.f);
  for (std::size_t i = 0; i < menu_->entries.size(); ++i) list = std::move(list).child(row(i, cx));
  // A press anywhere outside the popover dismisses it and goes no further.
  const auto outside = [self](const ui::MouseDownEvent&, ui::Window&) {
    self.update([](ContextMenu& m, Cx& cx) { m.run_dismiss(cx); });
  };
  return ui::div()
      .id("menu-layer")
      .absolute()
      .inset_0()
      .occlude()
      .on_mouse_down(ui::MouseButton::Left, outside)
      .on_mouse_down(ui::MouseButton::Right, outside)
      .child(std::move(list));
}

}  // namespace tarv::app::menus
