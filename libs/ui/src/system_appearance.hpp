#pragma once
// The desktop's light or dark preference, from the XDG desktop portal's
// "org.freedesktop.appearance" "color-scheme" setting.

#include <cstdint>
#include <optional>

#include "tarv/ui/app.hpp"

namespace tarv::ui {

// The portal's values: 0 no preference, 1 prefer dark, 2 prefer light.
Appearance appearance_from_color_scheme(std::uint32_t value);
// Asks the portal on the session bus (half a second at most); nothing when
// there is no bus or no portal.
std::optional<Appearance> read_system_appearance();

}  // namespace tarv::ui
