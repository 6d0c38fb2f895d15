#pragma once
// Which files view serves the window's current situation. A project whose
// panes are on screen shares one view, a session selected without panes
// has one of its own (its open tabs and expanded folders stay with it),
// and the bare project has one; the key keeps them apart. The window
// keeps a few of them alive and lets go of the oldest clean one first.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace tarv::app::files {

struct FileContext {
  std::string folder;
  // The selected session's workspace when that session is in the folder.
  std::string workspace_id;
  // The folder, a NUL, then "split", the session's id or "workspace".
  std::string key;
  friend bool operator==(const FileContext&, const FileContext&) = default;
};

// What the window knows of the selected session, when it is in `folder`'s
// neighbourhood at all.
struct SelectedSession {
  std::string session_id, cwd, workspace_id;
};

FileContext file_context(const std::string& folder, bool wall_shown, bool board_has_layout,
                         const std::optional<SelectedSession>& selected);

// The folder part of a context key.
std::string context_folder(const std::string& key);

// How many files views are kept alive at once.
inline constexpr std::size_t kept_views = 8;

// The key of the view to let go of before a new one is made, when `keys`
// (in key order) already holds `kept_views`: the first whose documents
// are neither unsaved nor being saved. None when nothing needs to go;
// `std::nullopt` with `full` set when every kept view holds unsaved work.
struct Eviction {
  std::optional<std::string> key;
  bool full = false;
};
Eviction choose_eviction(const std::map<std::string, bool>& busy_by_key);

inline constexpr const char* budget_text = "打开的文件现场达到预算，请先保存或关闭未保存文档。";

}  // namespace tarv::app::files
