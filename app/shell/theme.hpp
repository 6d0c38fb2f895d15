#pragma once
// The window's colour scheme (0 light, 1 dark, 2 black), kept as an
// application global, and the few interface colours the main road's views
// draw with. The full interface palette of the shared widgets replaces
// this table; the values here are the same.

#include <cstdint>
#include <string_view>

namespace tarv::theme {

// The application global: written at start-up and when the theme setting
// changes; read by views when they render.
struct Display {
  std::uint8_t scheme = 1;
  bool translucent = false;
};

struct Colours {
  std::uint32_t window_fill;
  std::uint32_t sidebar_fill;
  std::uint32_t border;
  std::uint32_t text;
  std::uint32_t muted;
  std::uint32_t faint;
  std::uint32_t accent;
  std::uint32_t attention;
  std::uint32_t danger;
  std::uint32_t success;
  std::uint32_t working;
  std::uint32_t hover_fill;      // RGBA
  std::uint32_t selection_fill;  // RGBA
  std::uint32_t overlay_fill;
};

const Colours& colours(std::uint8_t scheme);

// "light" 0, "dark" 1, "black" 2; any other text follows the system.
std::uint8_t scheme_for(std::string_view preference, bool system_dark);

}  // namespace tarv::theme
