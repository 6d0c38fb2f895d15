#pragma once
// What a session's context menu offers: the pane entries that depend on
// where the session is shown, then the session's own operations.

#include <string>
#include <vector>

#include "commands/menu.hpp"
#include "tarv/protocol/session_queries.hpp"

namespace tarv::app::commands {

// Where the session stands against the panes and the wall.
struct PanePlace {
  bool wall_open = false;
  bool wall_has_layout = false;
  bool on_wall = false;       // the wall layout shows this run
  bool in_layout = false;     // the current layout has a pane for it
  bool any_selected = false;  // a session is selected
  bool is_selected = false;   // it is the selected one
  bool same_project = false;  // its folder is the selected session's
};

std::vector<Entry> pane_entries(const protocol::Session& session, const PanePlace& place);
std::vector<Entry> session_entries(const protocol::Session& session);
// The pane entries, a separator when there are any, then the session's.
std::vector<Entry> session_menu(const protocol::Session& session, const PanePlace& place);
// The menu of several picked rows (their runs in sidebar order): archive
// them all, hide them all, or give up the picks.
std::vector<Entry> picked_rows_menu(const std::vector<std::string>& launches);

}  // namespace tarv::app::commands
