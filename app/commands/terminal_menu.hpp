#pragma once
// The terminal's two context menus: the one of a plain context click
// (paste, insert images, find, wide terminal) and the one of a selection
// (copy, and send the selection to another live agent of the project).
// Their entries act on the terminal itself, so they carry actions rather
// than window commands.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "operations/handoff.hpp"
#include "tarv/ui/actions.hpp"

namespace tarv::app::commands {

// The link under the pointer at the context click: a URL, or a local path
// (`in_project` and `is_dir` from link resolution), each with its actions.
struct TerminalMenuLink {
  bool url = false;
  bool in_project = false;
  bool is_dir = false;
  std::function<void()> open;    // the URL opened, or the path shown in the files panel
  std::function<void()> copy;    // the URL or the path to the clipboard
  std::function<void()> reveal;  // a path shown in the file manager
};

struct TerminalMenuActions {
  std::optional<TerminalMenuLink> link;
  std::function<void()> paste;
  std::function<void()> insert_images;
  std::function<void()> find;
  std::function<void()> toggle_wide;
  std::string find_key;  // the find key's label as the user bound it
  bool wide = false;     // the wide-terminal mode is on
};
std::vector<ui::ContextMenuItem> terminal_menu(const TerminalMenuActions& actions);

// The dot a menu target draws for a session's status tone: none for the
// idle and muted ones.
ui::DotTone dot_tone(protocol::Tone tone);

// "拷贝", a separator, then one target per agent that may take the
// selection (`operations::send_entries`) with its status word and dot: the
// entry's icon is an asset path; a waiting target is shown but cannot be
// chosen; the note that nobody can take it is a note.
std::vector<ui::ContextMenuItem> selection_menu(
    std::span<const operations::SendEntry> entries, const std::function<void()>& copy,
    const std::function<void(const std::string& launch)>& send);

}  // namespace tarv::app::commands
