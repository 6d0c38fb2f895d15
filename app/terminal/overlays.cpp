/*
 * Appends the overlays to a view's root element as absolutely placed children, built from the
 * facts and wired to the actions. The drop highlight is added first and the status notice last, so
 * the notice lies above the others. Several overlays compete for the top-right corner and the
 * bottom edge, so the facts are weighed against one another and one gives way or moves.
 * jump_to_latest_shown stands apart and works from row counts alone.
 */
#include "terminal/overlays.hpp"

#include "icons/icons.hpp"
#include "tarv/ui/window.hpp"

namespace tarv::app::terminal {

namespace {

ui::Rgba opaque(std::uint32_t rgb) { return ui::rgb(rgb); }

// `top` laid over an opaque `base`.
ui::Rgba over(ui::Rgba base, ui::Rgba top) {
  // A linear mix by the top colour's alpha: 0.2 under 1.0 at alpha 0.1 gives 0.28. The button's
  // hover fill goes through this so that the button stays opaque and terminal text does not show
  // through it.
  auto mix = [&](float b, float t) { return b + (t - b) * top.a; };
  return {mix(base.r, top.r), mix(base.g, top.g), mix(base.b, top.b), 1};
}

// The small boxed note the hints and notices share.
ui::Element note(const theme::Palette& pal) {
  return ui::div()
      .absolute()
      .p_x(ui::rems(0.5f))
      .p_y(ui::rems(0.25f))
      .rounded(6)
      .border(1)
      .border_color(ui::rgba(pal.border))
      .bg(opaque(pal.overlay_fill))
      .text_size(ui::px(12))
      .text_color(opaque(pal.text_secondary));
}

ui::ElementId id_for(std::string_view name, const std::string& launch) {
  // Views with different launch ids get different element ids, such as terminal-drop-a1 for launch
  // a1.
  return ui::ElementId(std::string(name) + "-" + launch);
}

}  // namespace

bool jump_to_latest_shown(std::uint64_t total, std::uint64_t offset, std::uint64_t visible) {
  // Compared first because the counts are unsigned and the subtraction could wrap. With 100 rows
  // and 24 visible, offset 75 leaves 1 row below and no button; offset 74 leaves 2 and shows it.
  const std::uint64_t below = total > offset + visible ? total - (offset + visible) : 0;
  return total > visible && below > 1;
}

ui::Element add_overlays(ui::Element root, const OverlayFacts& f, OverlayActions actions,
                         const theme::Palette& pal) {
  const ui::Rgba accent = opaque(pal.accent);
  // Covers the whole view and is added whatever the facts say. Its border is there from the start,
  // only transparent, so a drag over it changes colours and not the layout.
  root = std::move(root).child(ui::div()
                                   .id(id_for("terminal-drop", f.launch_id))
                                   .absolute()
                                   .top(ui::px(0))
                                   .right(ui::px(0))
                                   .bottom(ui::px(0))
                                   .left(ui::px(0))
                                   .rounded(12)
                                   .border(2)
                                   .border_color(ui::Rgba{0, 0, 0, 0})
                                   .drag_over([accent](ui::Style& s) {
                                     s.background = accent.with_alpha(float(0x2e) / 255.f);
                                     s.border_color = accent.with_alpha(float(0xb3) / 255.f);
                                   }));

  // Both notes use the same top-right spot, so at most one is built: the capture hint wins, and
  // the size notice also waits until the status is empty.
  if (f.capture_hint) {
    root = std::move(root).child(note(pal)
                                     .id(id_for("terminal-mouse-hint", f.launch_id))
                                     .top(ui::px(8))
                                     .right(ui::px(16))
                                     .child(ui::text(std::string(capture_hint_text))));
  } else if (f.remote_sized && f.status.empty()) {
    root = std::move(root).child(
        note(pal)
            .id(id_for("terminal-remote-sized", f.launch_id))
            .top(ui::px(8))
            .right(ui::px(16))
            .p_x(ui::rems(0.75f))
            .cursor_pointer()
            .on_mouse_down(ui::MouseButton::Left,
                           [act = actions.reclaim_size](const ui::MouseDownEvent&, ui::Window& w) {
                             // Keeps the press from also reaching the elements underneath.
                             w.stop_propagation();
                             // Calling an empty std::function throws, so an action the view left
                             // unset is skipped.
                             if (act) act(w);
                           })
            .child(ui::text(std::string(remote_sized_text))));
  }

  if (f.link) {
    // The link hint rests at the bottom left. It moves to the top right when the pointer is near
    // the bottom or a status takes that edge, but stays down while capture_hint or remote_sized is
    // set, since their notes use that corner.
    const bool top =
        (f.hover_near_bottom || !f.status.empty()) && !f.capture_hint && !f.remote_sized;
    ui::Element hint = note(pal)
                           .id(id_for("terminal-link-hint", f.launch_id))
                           .max_w(ui::px(560))
                           .flex_row()
                           .items_center()
                           .gap(ui::px(6))
                           .text_size(ui::px(11.5f));
    hint = top ? std::move(hint).top(ui::px(8)).right(ui::px(16))
               : std::move(hint).bottom(ui::px(8)).left(ui::px(14));
    // A minimum width of 0 lets a long label shrink to an ellipsis within the 560 points, while
    // the hint text after it does not shrink and stays whole.
    root = std::move(root).child(
        std::move(hint)
            .child(ui::div()
                       .min_w(ui::px(0))
                       .whitespace_nowrap()
                       .text_ellipsis()
                       .text_color(opaque(f.link->missing ? pal.text_secondary : pal.text_primary))
                       .child(ui::text(f.link->label)))
            .child(ui::div()
                       .flex_grow(0)
                       .flex_shrink(0)
                       .whitespace_nowrap()
                       .text_color(opaque(pal.text_muted))
                       .child(ui::text("· " + f.link->hint))));
  }

  if (f.jump_to_latest) {
    // Sits 14 points above the bottom edge, or 48 while a status is shown, to clear the notice
    // that starts 10 points up.
    root = std::move(root).child(
        ui::div()
            .id(id_for("terminal-scroll-bottom", f.launch_id))
            .role(ui::Role::Button)
            .aria_label("回到最新输出")
            .absolute()
            .right(ui::px(18))
            .bottom(ui::px(f.status.empty() ? 14 : 48))
            .h(ui::px(28))
            .p_x(ui::px(10))
            .rounded(14)
            .border(1)
            .border_color(ui::rgba(pal.border))
            .bg(opaque(pal.overlay_fill))
            .hover([hovered = over(opaque(pal.overlay_fill), ui::rgba(pal.hover_fill))](
                       ui::Style& s) { s.background = hovered; })
            .shadow(ui::shadow_small())
            .flex_row()
            .items_center()
            .gap(ui::rems(0.25f))
            .font_weight(500)
            .text_size(ui::px(12))
            .text_color(opaque(pal.text_primary))
            .cursor_pointer()
            .on_mouse_down(
                ui::MouseButton::Left,
                [act = actions.jump_to_latest](const ui::MouseDownEvent&, ui::Window& w) {
                  w.stop_propagation();
                  if (act) act(w);
                })
            .child(ui::div()
                       .text_color(opaque(pal.text_secondary))
                       .child(icons::sized(icons::Icon::ArrowDown, 12)))
            .child(ui::text(std::string(jump_to_latest_text))));
  }

  if (!f.status.empty()) {
    // Centred above the bottom edge, in the same boxed look as the hints.
    ui::Element notice = ui::div()
                             .id(id_for("terminal-status", f.launch_id))
                             .max_w(ui::px(560))
                             .p_x(ui::rems(0.75f))
                             .p_y(ui::rems(0.375f))
                             .rounded(8)
                             .border(1)
                             .border_color(ui::rgba(pal.border))
                             .bg(opaque(pal.overlay_fill))
                             .text_size(ui::px(12))
                             .text_color(opaque(pal.text_secondary))
                             .child(ui::text(f.status));
    // Without the flag no handler is attached, so the notice itself does not stop a press that
    // lands on it.
    if (f.status_dismissable)
      notice = std::move(notice).cursor_pointer().on_mouse_down(
          ui::MouseButton::Left,
          [act = actions.dismiss_status](const ui::MouseDownEvent&, ui::Window& w) {
            w.stop_propagation();
            if (act) act(w);
          });
    // This row spans the view less 14 points a side, which gives justify_center the room to centre
    // a notice whose width follows its text.
    root = std::move(root).child(ui::div()
                                     .absolute()
                                     .left(ui::px(14))
                                     .right(ui::px(14))
                                     .bottom(ui::px(10))
                                     .flex_row()
                                     .justify_center()
                                     .child(std::move(notice)));
  }
  return root;
}

}  // namespace tarv::app::terminal
