/*
 * Builds the cards, rows, notes and switches of the settings scene as plain elements. Both row
 * builders prepare a title and hand it to `row_of`, which fixes the spacing and the text sizes.
 * Colours come from the palette passed in, so nothing is remembered between drawings.
 */
#include "settings/layout.hpp"

#include "settings/option_controls.hpp"
#include "settings/roles.hpp"
#include "widgets/buttons.hpp"

namespace tarv::app::settings {

// The clipping keeps the rows' own backgrounds inside the rounded corners. A card does not shrink,
// so a full column cannot squeeze its rows.
ui::Element card(const theme::Palette& p) {
  return ui::div()
      .flex_col()
      .flex_shrink_0()
      .rounded(10)
      .border(1)
      .border_color(ui::rgba(roles(p).card_border))
      .bg(ui::rgb(roles(p).card_background))
      .overflow_hidden();
}

namespace {

// The shared row: the text column takes the free width and pushes the control to the right edge.
// The title arrives as an element so that it can carry a badge.
ui::Element row_of(const theme::Palette& p, ui::Element title, std::string description,
                   ui::Element control) {
  auto text = ui::div()
                  .flex_col()
                  .flex_1()
                  .min_w(ui::px(160))
                  .gap(ui::px(2))
                  .child(std::move(title).text_size(ui::px(13)).font_weight(500));
  // With no description no child is added, so the 2 px gap does not appear and the title stands
  // centred alone.
  if (!description.empty())
    text = std::move(text).child(ui::div()
                                     .text_size(ui::px(12))
                                     .line_height(ui::px(18))
                                     .text_color(ui::rgb(p.text_muted))
                                     .child(ui::text(std::move(description))));
  return ui::div()
      .flex_row()
      .flex_shrink_0()
      .items_center()
      .min_h(ui::px(52))
      .p_y(ui::px(10))
      .p_x(ui::rems(1))
      .gap(ui::rems(1))
      .child(std::move(text))
      .child(std::move(control));
}

}  // namespace

ui::Element row_with(const theme::Palette& p, std::string title, std::string description,
                     ui::Element control) {
  return row_of(p, ui::div().child(ui::text(std::move(title))), std::move(description),
                std::move(control));
}

// The tone colours only the badge; the title keeps the size and weight `row_of` gives it.
ui::Element row_with_badge(const theme::Palette& p, std::string title, std::string badge,
                           std::string badge_id, std::uint32_t tone, std::string description,
                           ui::Element control) {
  auto head = ui::div()
                  .flex_row()
                  .items_center()
                  .gap(ui::rems(0.5f))
                  .child(ui::text(std::move(title)))
                  .child(ui::pill(std::move(badge), tone).id(std::move(badge_id)));
  return row_of(p, std::move(head), std::move(description), std::move(control));
}

// The fixed label width lines up the inputs of fields stacked in one card. The zero minimum width
// lets a long input shrink instead of widening the line.
ui::Element field(const theme::Palette& p, std::string label, ui::Element input) {
  return ui::div()
      .flex_row()
      .items_center()
      .gap(ui::rems(0.75f))
      .child(ui::div()
                 .w(ui::px(72))
                 .flex_shrink_0()
                 .text_size(ui::px(12))
                 .text_color(ui::rgb(p.text_secondary))
                 .child(ui::text(std::move(label))))
      .child(ui::div().flex_grow(1).min_w(ui::px(0)).child(std::move(input)));
}

// `accent` colours only the left border; the fill is the same for every note.
ui::Element note(const theme::Palette& p, std::string text, std::uint32_t accent) {
  return ui::div()
      .flex_row()
      .flex_shrink_0()
      .items_center()
      .p_y(ui::rems(0.5f))
      .p_x(ui::rems(0.75f))
      .gap(ui::rems(0.75f))
      .rounded(6)
      .bg(ui::rgb(p.panel_fill))
      .border_l(2)
      .border_color(ui::rgb(accent))
      .child(ui::div()
                 .flex_grow(1)
                 .min_w(ui::px(0))
                 .text_size(ui::px(12))
                 .child(ui::text(std::move(text))));
}

std::uint32_t tone_colour(const theme::Palette& p, integrations::Tone tone) {
  using integrations::Tone;
  switch (tone) {
    case Tone::Faint: return p.text_faint;
    case Tone::Muted: return p.text_muted;
    case Tone::Warning: return p.warning;
    case Tone::Success: return p.success;
  }
  // Reached only by a value outside the cases above, so a tone added without its own case is drawn
  // muted.
  return p.text_muted;
}

ui::Element empty_note(const theme::Palette& p, std::string text) {
  return ui::div()
      .flex_row()
      .justify_center()
      .p_y(ui::rems(1.5f))
      .text_size(ui::px(12))
      .text_color(ui::rgb(p.text_muted))
      .child(ui::text(std::move(text)));
}

// Draws the state it is given and keeps none: a click runs `action`, and the knob moves only when
// the caller draws again with a new `on`.
ui::Element switch_control(const theme::Palette& p, std::string id, const std::string& label,
                           bool on, bool enabled, std::function<void()> action) {
  // The knob fills the track's inner height: 18 less 2 px of padding on both sides is 14. The
  // inner width is 26, so it travels 12 px between off and on.
  auto knob =
      ui::div().size(ui::px(14)).rounded(7).bg(on ? ui::white() : ui::rgb(p.text_secondary));
  auto track =
      ui::div()
          .id(std::move(id))
          .role(ui::Role::Button)
          .aria_label(accessible_label(label, enabled))
          .aria_selected(on)
          .tab_stop(enabled)
          .flex_row()
          .flex_shrink_0()
          .items_center()
          .w(ui::px(30))
          .h(ui::px(18))
          .rounded(9)
          .p(ui::px(2))
          .bg(on ? ui::rgb(p.accent).with_alpha(230.0f / 255.0f) : ui::rgba(p.subtle_fill))
          .on_click([enabled, action = std::move(action)](const ui::ClickEvent&, ui::Window&) {
            // `enabled` is the value from the time of drawing. An empty `action` is skipped, since
            // calling an empty std::function throws.
            if (enabled && action) action();
          });
  // Off needs no setting, because a row places its child at the start.
  if (on) track = std::move(track).justify_end();
  track = std::move(track).child(std::move(knob));
  // A disabled switch keeps its on or off colours and is only dimmed, so its state can still be
  // read.
  if (enabled) return std::move(track).cursor_pointer();
  return std::move(track).opacity(0.4f);
}

}  // namespace tarv::app::settings
