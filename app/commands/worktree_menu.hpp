#pragma once
// What a worktree header's context menu offers: a new session there, its
// path, its folder, and removing it.

#include <string>
#include <string_view>
#include <vector>

#include "commands/menu.hpp"

namespace tarv::app::commands {

std::vector<Entry> worktree_entries(const std::string& path);

// What the window says after copying a folder's path: a worktree's path
// is named as such, so the user knows which of the two was copied.
std::string_view copied_path_text(bool worktree);

}  // namespace tarv::app::commands
