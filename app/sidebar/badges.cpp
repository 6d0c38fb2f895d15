/*
 * Builds both count pills from one shared element, so they differ only in their fill colour.
 */
#include "sidebar/badges.hpp"

#include "sidebar/sidebar_model.hpp"

namespace tarv::app::sidebar {

namespace {

ui::Element badge(std::string id, unsigned n, std::uint32_t fill, std::uint32_t text) {
  // The minimum width equals the 15 px height, so a narrow count stays round, while wider text
  // plus 3 px of padding on each side stretches the pill. A count of 0 still gives a pill; leaving
  // it out is up to the caller.
  return ui::div()
      .id(ui::ElementId(std::move(id)))
      .absolute()
      .top(ui::px(-2))
      .right(ui::px(-2))
      .min_w(ui::px(15))
      .h(ui::px(15))
      .p_x(ui::px(3))
      .flex_row()
      .items_center()
      .justify_center()
      .rounded(9999)
      .bg(ui::rgb(fill))
      .text_color(ui::rgb(text))
      .text_size(ui::px(9.5f))
      .font_weight(700)
      .child(ui::text(badge_text(n)));
}

}  // namespace

ui::Element count_badge(std::string id, unsigned n, const theme::Palette& c) {
  return badge(std::move(id), n, c.warning, c.base_fill);
}

ui::Element quiet_badge(std::string id, unsigned n, const theme::Palette& c) {
  return badge(std::move(id), n, c.text_secondary, c.base_fill);
}

}  // namespace tarv::app::sidebar
