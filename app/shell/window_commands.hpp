#pragma once
// The window-level actions every desktop window answers when no view on
// the focus path takes them first: quit (through the quit guard), close,
// minimise, hide, zoom and full screen.

#include "tarv/ui/app.hpp"

namespace tarv::platform {

void install_window_commands(ui::App& app);

}  // namespace tarv::platform
