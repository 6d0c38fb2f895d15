#pragma once
// Builders of the small controls every view shares: six kinds of button,
// the key cap, the tinted pill, the muted caption and the tinted icon.
// Stateless: each call reads its arguments and the palette it is given
// (the active scheme's, read by the calling view as it renders) and
// returns an element; the caller attaches click handlers, keyboard focus
// (track_focus: the buttons are Tab stops once they track a handle) and
// any extra styling, and places it.
//
// Icons are named by their asset path ("icons/search.svg") or given as
// SVG text; the element draws them in its text colour.

#include <cstdint>
#include <string>

#include "tarv/ui/element.hpp"
#include "widgets/palette.hpp"

namespace tarv::ui {

// The icon at 16 px in an opaque colour (0xRRGGBB).
Element glyph(std::string icon, std::uint32_t colour);
// The icon at `size` px; its colour is the element's text colour.
Element sized_icon(std::string icon, float size);

// 28 x 28, the muted glyph turning primary while hovered; a hover tip.
Element icon_button(const theme::Palette& p, std::string icon, ElementId id, std::string label);
// A 28 px high text-only button; inherits the caller's text colour.
Element text_button(const theme::Palette& p, std::string label, ElementId id);
// A 36 x 36 rail button; an active one is filled and shows an accent bar
// sticking out 6 px past its left edge.
Element tool_button(const theme::Palette& p, std::string icon, ElementId id, std::string label,
                    bool active);
// Glyph and label, 28 px high, secondary text turning primary on hover.
Element labeled_button(const theme::Palette& p, std::string icon, std::string label, ElementId id);
// Filled with the accent, white text; fades to 90 % on hover.
Element primary_button(const theme::Palette& p, std::string icon, std::string label, ElementId id);
// Outlined; its label turns primary on hover, its glyph stays secondary.
Element secondary_button(const theme::Palette& p, std::string icon, std::string label,
                         ElementId id);

// A key cap showing a keystroke already written out ("Ctrl+Shift+T").
Element kbd(const theme::Palette& p, std::string text);
// A chip in a tone (0xRRGGBB): the tone at alpha 38/255 behind the tone.
Element pill(std::string text, std::uint32_t tone);
// Small muted text.
Element caption(const theme::Palette& p, std::string text);

}  // namespace tarv::ui
