#pragma once
// What the files panel asks of the window: only the window writes
// preferences, opens menus, and shows or closes its right panel.

#include <string>
#include <variant>

#include "tarv/json/value.hpp"

namespace tarv::app::files {

struct PreferencesChanged {
  json::Value patch;  // {"files_sort": ...} or {"files_tree_width": ...}
};
struct SelectionMenu {
  std::string path, text;
  std::uint32_t first_line = 0, last_line = 0;
  float x = 0, y = 0;
};
struct EntryMenu {
  std::string path;
  bool is_dir = false;
  float x = 0, y = 0;
};
struct ToggleFullWidth {};
struct ClosePanel {};
// A file (absolute path) to show in the file manager; the window says
// when that fails.
struct RevealFile {
  std::string path;
};

using FilesEvent = std::variant<PreferencesChanged, SelectionMenu, EntryMenu, ToggleFullWidth,
                                ClosePanel, RevealFile>;

}  // namespace tarv::app::files
