#pragma once
// A sidebar row or an activity board card made a drag source the pane
// area takes: the dragged run with its title, and the ghost that follows
// the pointer in the scheme's colours.

#include <cstdint>
#include <functional>

#include "tarv/client/launcher.hpp"
#include "tarv/display/sidebar_projection.hpp"
#include "tarv/ui/element.hpp"

namespace tarv::app::sidebar {

using DragSource = std::function<ui::Element(ui::Element, const protocol::Session&)>;

// The title comes from the launchers as they are now: the source keeps
// its own copy, so a drag started later still names its run.
DragSource session_drag_source(std::uint8_t scheme, api::Launchers launchers);

}  // namespace tarv::app::sidebar
