/*
 * Builds styled elements from a palette and the caller's arguments. The button builders start from
 * button_base, which gives identity, role, label and cursor, and then add size, colours, hover and
 * focus styling. The key cap, pill and caption are plain divs without id or role. Style callbacks
 * capture colours by value, so they don't depend on the palette staying alive.
 */
#include "widgets/buttons.hpp"

#include "widgets/hover_tip.hpp"

namespace tarv::ui {

namespace {

// Every button: a Tab stop with the button role, its label read by
// accessibility, and the pointing hand.
Element button_base(ElementId id, const std::string& label) {
  return div()
      .id(std::move(id))
      .role(Role::Button)
      .aria_label(label)
      .tab_stop(true)
      // Each button draws its own focus border instead of the layer's ring.
      .focus_ring(false)
      .cursor_pointer()
      .flex_shrink_0();
}

// Sets the widths as well as the colour, because most buttons here have no border until they are
// focused.
StyleFn focus_border(Rgba colour) {
  return [colour](Style& s) {
    s.border_widths = {1, 1, 1, 1};
    s.border_color = colour;
  };
}

StyleFn fill(Rgba colour) {
  return [colour](Style& s) { s.background = colour; };
}

StyleFn text_colour(Rgba colour) {
  return [colour](Style& s) { s.text.color = colour; };
}

}  // namespace

Element sized_icon(std::string icon, float size) { return svg(std::move(icon)).size(px(size)); }

// The glyph carries its own colour, so recolouring a button's text doesn't reach it; builders that
// want it to change on hover use group_hover.
Element glyph(std::string icon, std::uint32_t colour) {
  return sized_icon(std::move(icon), 16).text_color(rgb(colour));
}

// The label is not drawn; it reaches the user through accessibility and the tip. The group ties
// the glyph to the whole square, so pointing at the 6 px around the 16 px glyph lights it too.
Element icon_button(const theme::Palette& p, std::string icon, ElementId id, std::string label) {
  // button_base reads label before the later move into the tip: a chained call evaluates its
  // object before its arguments. The other builders rely on the same order.
  return button_base(std::move(id), label)
      .group("icon-button")
      .size(px(28))
      .flex_row()
      .items_center()
      .justify_center()
      .rounded(6)
      .hover(fill(rgba(p.hover_fill)))
      .focus_visible(focus_border(rgb(p.accent)))
      .tooltip(tip(std::move(label), p))
      .child(glyph(std::move(icon), p.text_muted)
                 .group_hover("icon-button", text_colour(rgb(p.text_primary))));
}

Element text_button(const theme::Palette& p, std::string label, ElementId id) {
  return button_base(std::move(id), label)
      .h(px(28))
      .flex_row()
      .items_center()
      .p_x(rems(0.5f))
      .gap(rems(0.25f))
      .rounded(6)
      .text_size(rems(0.875f))
      .hover(fill(rgba(p.hover_fill)))
      .focus_visible(focus_border(rgb(p.accent)))
      .child(text(std::move(label)));
}

Element tool_button(const theme::Palette& p, std::string icon, ElementId id, std::string label,
                    bool active) {
  // Read before id is moved away below. A group named after the id keeps one button's hover from
  // being tied to another's.
  std::string group = id.text();
  auto e = button_base(std::move(id), label)
               .group(group)
               .relative()
               .size(px(36))
               .flex_row()
               .items_center()
               .justify_center()
               .rounded(6)
               .aria_selected(active)
               .focus_visible(focus_border(rgb(p.accent)))
               .tooltip(tip(std::move(label), p));
  // An active button keeps its fill and primary glyph, with no hover change. The bar is placed
  // relative to the button: 10 px above, 16 px of bar and 10 px below make up the 36 px height,
  // and it spans 6 to 4 px left of the edge.
  if (active) {
    return std::move(e)
        .bg(rgba(p.selected_fill))
        .child(sized_icon(std::move(icon), 18).text_color(rgb(p.text_primary)))
        .child(div().absolute().top(px(10)).left(px(-6)).w(px(2)).h(px(16)).rounded(9999).bg(
            rgb(p.accent)));
  }
  return std::move(e)
      .hover(fill(rgba(p.hover_fill)))
      .child(sized_icon(std::move(icon), 18)
                 .text_color(rgb(p.text_muted))
                 .group_hover(group, text_colour(rgb(p.text_primary))));
}

// Hover needs two paths: the callback recolours the label, which takes the button's text colour,
// while the glyph has a colour of its own and follows through the group.
Element labeled_button(const theme::Palette& p, std::string icon, std::string label, ElementId id) {
  return button_base(std::move(id), label)
      .group("labeled")
      .h(px(28))
      .flex_row()
      .items_center()
      .p_x(rems(0.5f))
      .gap(rems(0.375f))
      .rounded(6)
      .text_size(px(13))
      .text_color(rgb(p.text_secondary))
      .hover([hover = rgba(p.hover_fill), primary = rgb(p.text_primary)](Style& s) {
        s.background = hover;
        s.text.color = primary;
      })
      .focus_visible(focus_border(rgb(p.accent)))
      .child(glyph(std::move(icon), p.text_secondary)
                 .group_hover("labeled", text_colour(rgb(p.text_primary))))
      .child(text(std::move(label)));
}

// The focus border is white because an accent border would vanish against the accent fill. Hover
// changes the opacity of the button as a whole, so glyph and label need no hover colours of their
// own.
Element primary_button(const theme::Palette& p, std::string icon, std::string label, ElementId id) {
  return button_base(std::move(id), label)
      .h(px(32))
      .flex_row()
      .items_center()
      .p_x(px(12))
      .gap(rems(0.375f))
      .rounded(6)
      .bg(rgb(p.accent))
      .font_weight(600)
      .text_size(px(13))
      .text_color(white())
      .hover([](Style& s) { s.opacity = 0.9f; })
      .focus_visible(focus_border(white()))
      .child(glyph(std::move(icon), 0xFFFFFF))
      .child(text(std::move(label)));
}

// The 1 px border is there at rest, so focus only swaps its colour and the border width stays the
// same.
Element secondary_button(const theme::Palette& p, std::string icon, std::string label,
                         ElementId id) {
  return button_base(std::move(id), label)
      .h(px(32))
      .flex_row()
      .items_center()
      .p_x(px(12))
      .gap(rems(0.375f))
      .rounded(6)
      .border(1)
      .border_color(rgba(p.border))
      .text_size(px(13))
      .text_color(rgb(p.text_secondary))
      .hover([hover = rgba(p.hover_fill), primary = rgb(p.text_primary)](Style& s) {
        s.background = hover;
        s.text.color = primary;
      })
      .focus_visible([accent = rgb(p.accent)](Style& s) { s.border_color = accent; })
      // The glyph's own colour keeps it secondary while the label lights up.
      .child(glyph(std::move(icon), p.text_secondary))
      .child(text(std::move(label)));
}

// The minimum width equals the height, so a single narrow character still gets a cap at least as
// wide as it is tall, while a longer keystroke widens it.
Element kbd(const theme::Palette& p, std::string label) {
  return div()
      .h(px(18))
      .min_w(px(18))
      .p_x(px(5))
      .flex_shrink_0()
      .flex_row()
      .items_center()
      .justify_center()
      .rounded(4)
      .bg(rgba(p.subtle_fill))
      .text_size(px(11))
      .text_color(rgb(p.text_secondary))
      .child(text(std::move(label)));
}

// One tone serves both layers: text at full strength over a fill of about 15 % (38/255), so a new
// tone has to stay readable on its own faint tint.
Element pill(std::string label, std::uint32_t tone) {
  return div()
      .h(px(18))
      .p_x(px(6))
      .flex_shrink_0()
      .flex_row()
      .items_center()
      .rounded(5)
      .bg(rgba(theme::tint(tone, 0x26)))
      .font_weight(600)
      .text_size(px(11))
      .text_color(rgb(tone))
      .child(text(std::move(label)));
}

// Sets no height and no flex_shrink_0, unlike the key cap and the pill, so its size is left to the
// text and the surrounding layout.
Element caption(const theme::Palette& p, std::string label) {
  return div()
      .text_size(px(11))
      .font_weight(500)
      .text_color(rgb(p.text_muted))
      .child(text(std::move(label)));
}

}  // namespace tarv::ui
