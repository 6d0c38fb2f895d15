#pragma once
// The menu bar drawn inside the window, built from the shortcut table; key
// texts come from the bindings in force when it is installed.

#include <vector>

#include "tarv/ui/actions.hpp"

namespace tarv::keymap {

// How the sidebar arranges its two parts; the menu marks the current one.
enum class SidebarLayout : unsigned char { Auto = 0, SideBySide = 1, Stacked = 2 };

std::vector<ui::Menu> menus(SidebarLayout mode);

}  // namespace tarv::keymap
