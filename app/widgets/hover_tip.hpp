#pragma once
// The floating surfaces: the popover container (command palette, floating
// menus, in-window notices) with its two shadows, and the hover tip, the
// one tooltip view of the desktop.

#include <functional>
#include <string>
#include <vector>

#include "tarv/ui/element.hpp"
#include "widgets/palette.hpp"

namespace tarv::ui {

// Overlay fill, 1 px border, radius 10, the popover shadows, primary text.
// The caller adds position, size, padding and content.
Element popover(const theme::Palette& p);
// Two black shadows; the light scheme's are fainter than the others'.
std::vector<BoxShadow> popover_shadow(theme::Scheme scheme);

// A tooltip's content: one text in a bordered box at most 360 px wide.
struct Tip {
  std::string text;
  theme::Palette palette;
  Element render() const;
};

// A tooltip builder for Element::tooltip: every show builds a new Tip of
// the text (nothing is kept between shows). The framework's delay and
// placement apply. Its colours are the dark scheme's unless a palette is
// given.
std::function<Element()> tip(std::string text);
std::function<Element()> tip(std::string text, const theme::Palette& p);

}  // namespace tarv::ui
