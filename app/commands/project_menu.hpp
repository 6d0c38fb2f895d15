#pragma once
// What a project's context menu offers: new sessions and renaming, the
// folder's snippets, the folder itself, its worktrees, and its place in
// the project order.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/menu.hpp"
#include "snippets/snippet_store.hpp"
#include "sync/session_sync.hpp"

namespace tarv::app::commands {

// The folder's catalogue project: its place in the order.
struct ProjectPlace {
  std::size_t index = 0;
  std::size_t count = 1;
};

// A snippet as the menu shows it: a text snippet pastes, any other runs.
struct MenuSnippet {
  std::string id;
  std::string title;
  bool text = false;
};

// At most this many of a folder's snippets are offered in its menu.
inline constexpr std::size_t menu_snippet_limit = 8;

std::vector<Entry> workspace_entries(const std::string& folder,
                                     const std::optional<ProjectPlace>& project,
                                     std::span<const MenuSnippet> snippets, bool has_sessions,
                                     bool git);

// The menu of `folder` from what the window lists: its place among the
// catalogue's projects, whether it has sessions (listed unarchived, or
// counted by the service) and worktrees, and its own snippets.
std::vector<Entry> project_entries(const std::string& folder, const sync::SessionData& data,
                                   std::span<const snippets::Snippet> snippets);

// A folder is a git work tree when worktrees were recorded for it, or when
// a ".git" entry (file or folder) is in it or in one of its ancestors.
bool is_git_workspace(const std::filesystem::path& folder, bool has_worktrees);

}  // namespace tarv::app::commands
