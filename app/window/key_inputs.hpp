#pragma once
// The user's keys as part of what a kept part of the window is drawn from:
// the buttons title themselves with their shortcuts, so a changed key map
// draws them again.

#include "keymap/overrides.hpp"
#include "sidebar/row_inputs.hpp"

namespace tarv::app::window {

void add_key_inputs(sidebar::RowInputs& text, const keymap::Overrides& keys);

}  // namespace tarv::app::window
