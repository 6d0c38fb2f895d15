/*
 * Builds a card from a rounded, clipping box with two children: a full-size column that holds the
 * content, then an absolutely placed outline that covers the same area. The overload taking colour
 * words only converts them and passes everything on, so the look is decided in one place.
 */
#include "widgets/framed.hpp"

#include <utility>

namespace tarv::theme {

namespace {

constexpr float radius = 12;

ui::Rgba black(float alpha) { return {0, 0, 0, alpha}; }

}  // namespace

ui::Element framed_with_bg(ui::Element content, std::uint32_t background, std::uint32_t border,
                           std::uint8_t scheme) {
  return framed_with_bg(std::move(content), ui::rgb(background), ui::rgba(border), scheme);
}

ui::Element framed_with_bg(ui::Element content, ui::Rgba background, ui::Rgba border,
                           std::uint8_t scheme) {
  const bool light = scheme == 0;
  std::vector<ui::BoxShadow> lift = {
      {black(light ? 0.08f : 0.28f), {0, 6}, 8, -6, false},
      {black(light ? 0.06f : 0.45f), {0, 1}, 1.5f, 0, false},
  };
  auto frame = ui::div().absolute().inset_0().rounded(radius).border(1).border_color(border);
  // The inner highlight belongs to the outline, the later child, so content that fills the card
  // does not cover it.
  if (!light) frame = std::move(frame).shadow({{{1, 1, 1, 0.05f}, {0, 1}, 0, 0, true}});
  return ui::div()
      .relative()
      .flex_col()
      .size_full()
      .min_w(ui::px(0))
      .min_h(ui::px(0))
      .rounded(radius)
      .bg(background)
      .overflow_hidden()
      .shadow(std::move(lift))
      .child(ui::div().flex_col().size_full().min_w(ui::px(0)).min_h(ui::px(0)).child(
          std::move(content)))
      .child(std::move(frame));
}

}  // namespace tarv::theme
