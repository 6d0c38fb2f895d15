/*
 * Maps a theme preference to its scheme number by exact, case-sensitive comparison.
 */
#include "shell/theme.hpp"

namespace tarv::theme {

std::uint8_t scheme_for(std::string_view preference, bool system_dark) {
  if (preference == "light") return 0;
  if (preference == "dark") return 1;
  if (preference == "black") return 2;
  // "system" ends here too: 1 when the system is dark, otherwise 0.
  return system_dark ? 1 : 0;
}

}  // namespace tarv::theme
