#pragma once
// The window's colour scheme (0 light, 1 dark, 2 black), kept as an
// application global. Views draw with the interface palette of that
// scheme (widgets/palette.hpp).

#include <cstdint>
#include <string_view>

namespace tarv::theme {

// The application global: written at start-up and when the theme setting
// changes; read by views when they render.
struct Display {
  std::uint8_t scheme = 1;
  bool translucent = false;
};

// "light" 0, "dark" 1, "black" 2; any other text follows the system.
std::uint8_t scheme_for(std::string_view preference, bool system_dark);

}  // namespace tarv::theme
