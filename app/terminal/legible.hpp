#pragma once
// Legible text colours: a foreground that is hard to read on its cell's
// background is moved towards white or black, in sixteenths of the way,
// until its WCAG 2.0 contrast ratio reaches the required level. Programs
// often pick colours for another scheme than the one the user runs.
//
// The painter applies it to glyphs and their decorations; sprites, faint
// text on the default background and the cursor keep their own colours.

#include "terminal/vt.hpp"

namespace tarv::app::terminal {

// WCAG 2.0 relative luminance, in 32-bit floating point.
float luminance(vt::Rgb c);

// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white.
float contrast(vt::Rgb a, vt::Rgb b);

// The colour to draw foreground `fg` in over cell background `bg`, in a
// frame whose default background is `default_bg`.
vt::Rgb legible_for_cell(vt::Rgb fg, vt::Rgb bg, vt::Rgb default_bg);

}  // namespace tarv::app::terminal
