#pragma once
// What the context menu of a project file or folder offers: open it, hand
// its path to the selected terminal or the clipboard, show it in the file
// manager, or open it with the system's default program.

#include <string>
#include <string_view>
#include <vector>

#include "commands/menu.hpp"

namespace tarv::app::commands {

// `root` is the project folder, `relative` the entry's path inside it;
// `session_running` says whether the selected session can take a path.
std::vector<Entry> file_menu(std::string_view root, std::string_view relative, bool is_dir,
                             bool session_running);

}  // namespace tarv::app::commands
