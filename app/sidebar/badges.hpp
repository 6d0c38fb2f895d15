#pragma once
// The small count pills pinned to a button's top-right corner, 2 px
// outside it: the loud one for what needs the user, the quiet one for a
// count that only informs. Both show "9+" from ten on.

#include <string>

#include "tarv/ui/element.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::sidebar {

// The attention colour behind the window background's colour.
ui::Element count_badge(std::string id, unsigned n, const theme::Palette& c);
// The muted text colour behind the window background's colour.
ui::Element quiet_badge(std::string id, unsigned n, const theme::Palette& c);

}  // namespace tarv::app::sidebar
