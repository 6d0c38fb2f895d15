#pragma once
// Colour tokens for the layer's own chrome (menu bar, menus, tooltips,
// prompts, scrollbars, the focus ring, the window's underlay), in a light
// and a dark palette. The app's appearance picks one; it follows the
// desktop portal's colour scheme unless set. Views may read the same
// tokens so their pages match the chrome.

#include "tarv/ui/color.hpp"

namespace tarv::ui {

enum class Appearance : unsigned char;

struct Theme {
  bool dark = false;
  Rgba window;         // the underlay behind every view
  Rgba surface;        // bars and panels
  Rgba raised;         // menus, prompts, popovers
  Rgba text;           // primary text
  Rgba text_muted;     // key hints, details
  Rgba border;         // hairlines around bars, menus and panels
  Rgba hover;          // a hovered bar item
  Rgba pressed;        // an open bar item
  Rgba selected;       // a highlighted menu row's background
  Rgba selected_text;  // and its text
  Rgba accent;         // default buttons
  Rgba accent_text;
  Rgba danger;   // destructive actions
  Rgba tooltip;  // tooltip background
  Rgba tooltip_text;
  Rgba scrim;      // behind an in-window prompt
  Rgba scrollbar;  // overlay scrollbar thumb
  Rgba scrollbar_hover;
  // The focus ring: `focus_ring` with a `focus_halo` line on both sides,
  // so one of the two meets 3:1 against any background.
  Rgba focus_ring;
  Rgba focus_halo;

  static const Theme& light();
  static const Theme& dark_theme();
  static const Theme& of(Appearance a);
};

// WCAG contrast ratio of two opaque colours (1 to 21).
float contrast_ratio(Rgba a, Rgba b);

}  // namespace tarv::ui
