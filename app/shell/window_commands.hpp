#pragma once
// The window-level actions every desktop window answers when no view on
// the focus path takes them first: quit (through the quit guard), close,
// minimise, hide, zoom, full screen and the about box.

#include <filesystem>

#include "tarv/ui/app.hpp"
#include "tarv/ui/dialogs.hpp"

namespace tarv::platform {

void install_window_commands(ui::App& app, const std::filesystem::path& data_dir);

// What 帮助 › 关于 shows: the version, the licence and the data directory.
ui::Prompt about_prompt(const std::filesystem::path& data_dir);

}  // namespace tarv::platform
