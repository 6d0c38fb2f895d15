#pragma once
// The window commands the pane area carries out itself: splitting, closing,
// zooming and moving the focus between panes, and the wall's.

#include "palette/command.hpp"
#include "panes/pane_state.hpp"

namespace tarv::app::panes {

// Carries out a pane command on the pane state through the window `w`;
// false, with nothing done, for any other command.
bool run_command(PaneState& panes, PaneWindow& w, const commands::Command& command);

}  // namespace tarv::app::panes
