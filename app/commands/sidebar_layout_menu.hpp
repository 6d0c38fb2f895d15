#pragma once
// The sidebar layout button's menu: the three layouts, the current one
// checked, and the reset of the sidebar's sizes.

#include <vector>

#include "commands/menu.hpp"

namespace tarv::app::commands {

// `mode`: 0 automatic, 1 side by side, 2 stacked.
std::vector<Entry> sidebar_layout_entries(unsigned char mode);

}  // namespace tarv::app::commands
