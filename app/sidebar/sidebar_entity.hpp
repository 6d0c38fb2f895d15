#pragma once
// The sidebar as its own view entity (a part view of the window's root):
// it renders again for the root's loud notifications and every 30 s, so
// relative times and reminder ends move on.

#include "tarv/ui/executor.hpp"
#include "widgets/part_view.hpp"

namespace tarv::app::sidebar {

inline constexpr ui::Millis sidebar_refresh_period{30000};

using SidebarView = widgets::PartView;

}  // namespace tarv::app::sidebar
