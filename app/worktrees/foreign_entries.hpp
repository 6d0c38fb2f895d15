#pragma once
// The menu of a project's git worktrees made outside the program: one
// entry per worktree, its branch and its path, that adopts it.

#include <span>
#include <string>
#include <vector>

#include "commands/menu.hpp"
#include "tarv/protocol/workspace.hpp"

namespace tarv::app::worktrees {

std::vector<commands::Entry> foreign_entries(const std::string& project,
                                             std::span<const protocol::ForeignWorktree> found);

}  // namespace tarv::app::worktrees
