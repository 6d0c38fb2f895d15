#pragma once
// The application's key state: the overrides in force, the data folder
// their file lives in, and the sidebar layout the menu marks. It is one
// application global, so every binding change goes through the same place.

#include <filesystem>
#include <optional>
#include <string>

#include "keymap/menus.hpp"
#include "keymap/overrides.hpp"
#include "shell/settings_file.hpp"
#include "tarv/platform/error.hpp"

namespace tarv::ui {
class App;
}

namespace tarv::keymap {

struct KeyState {
  Overrides current;
  std::optional<std::filesystem::path> data_dir;  // set by the first install
  SidebarLayout sidebar_layout = SidebarLayout::Auto;
};

// Registers the desktop's actions, remembers the data folder (first call
// wins), loads the overrides file and binds every key and the menus.
// A shortcuts file that could not be used is moved aside and returned.
std::optional<settings_file::SetAside> install(ui::App& app, const std::filesystem::path& data_dir);
// Replaces every key binding with the ones in force and installs a fresh
// menu bar. A keystroke the parser refuses is reported on standard error
// ("tarv: shortcut {id}: {error}") and skipped.
void rebind(ui::App& app);
// The overrides in force (empty before install).
Overrides current(ui::App& app);
// Saves the map (an empty one by removing the file), then makes it current
// and rebinds. On failure nothing changes.
platform::Result<void> apply(ui::App& app, const Overrides& map);
// Stores the sidebar layout the menu marks; rebuilds the menus only when it
// changed.
void set_sidebar_layout(ui::App& app, SidebarLayout mode);

}  // namespace tarv::keymap
