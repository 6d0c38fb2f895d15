/*
 * Turns each worktree found into a menu entry, in the order given, whose command carries the
 * project and the worktree's full path; the shortened path is only for display.
 */
#include "worktrees/foreign_entries.hpp"

#include <fmt/format.h>

#include "tarv/protocol/paths.hpp"

namespace tarv::app::worktrees {

std::vector<commands::Entry> foreign_entries(const std::string& project,
                                             std::span<const protocol::ForeignWorktree> found) {
  std::vector<commands::Entry> entries;
  for (const auto& w : found)
    entries.push_back(commands::item(
        fmt::format("{}\u3000{}", w.branch.value_or("（没有分支）"), protocol::tilde(w.path)),
        "icons/branch.svg", commands::AdoptWorktree{project, w.path}));
  return entries;
}

}  // namespace tarv::app::worktrees
