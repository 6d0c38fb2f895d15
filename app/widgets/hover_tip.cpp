/*
 * Makes the surfaces that float above the interface, taking their colours from a palette passed by
 * the caller. A tip is made in two stages: a builder stores the text and palette, and each call of
 * it renders a fresh element.
 */
#include "widgets/hover_tip.hpp"

namespace tarv::ui {

Element popover(const theme::Palette& p) {
  // A palette does not carry its scheme, so all its entries are compared with LIGHT; a light
  // palette with one entry changed gets the dark shadows.
  bool light = p == theme::LIGHT;
  return div()
      .bg(rgb(p.overlay_fill))
      .border(1)
      .border_color(rgba(p.border))
      .rounded(10)
      .shadow(popover_shadow(light ? theme::Scheme::Light : theme::Scheme::Dark))
      .text_color(rgb(p.text_primary));
}

std::vector<BoxShadow> popover_shadow(theme::Scheme scheme) {
  bool light = scheme == theme::Scheme::Light;
  return {
      BoxShadow{hsla(0, 0, 0, light ? 0.14f : 0.5f), {0, 12}, 14, -6, false},
      BoxShadow{hsla(0, 0, 0, light ? 0.08f : 0.35f), {0, 1}, 2, 0, false},
  };
}

Element Tip::render() const {
  return div()
      .max_w(px(360))
      .p_x(rems(0.5f))
      .p_y(rems(0.25f))
      .rounded(6)
      .border(1)
      .border_color(rgba(palette.border))
      .bg(rgb(palette.overlay_fill))
      .text_size(rems(0.75f))
      .text_color(rgb(palette.text_primary))
      .child(ui::text(text));
}

std::function<Element()> tip(std::string text, const theme::Palette& p) {
  return [text = std::move(text), palette = p] { return Tip{text, palette}.render(); };
}

std::function<Element()> tip(std::string text) { return tip(std::move(text), theme::DARK); }

}  // namespace tarv::ui
