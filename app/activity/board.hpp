#pragma once
// The activity board's state and what its controls do to it. The board
// gathers, across every project, the runs that need the user, that work,
// and that finished unread; entries the user opened or marked read from the
// board stay in place as seen until flushed, so rows do not jump away under
// the pointer.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sidebar/sidebar_model.hpp"
#include "sidebar/triage.hpp"

namespace tarv::app::activity {

struct Board {
  bool open = false;
  std::string query;  // exactly as typed
  std::optional<std::string> project;
  std::set<std::string> frozen;
  StatusFilter status = StatusFilter::All;
  bool show_read = false;
  bool show_idle = false;
};

// A pill or chip that differs from the current filter sets it and empties
// the seen entries; the same one again changes nothing. Returns whether the
// board changed.
bool set_status(Board& board, StatusFilter status);
bool set_project(Board& board, std::optional<std::string> project);
// Empties the query, the project filter, the seen entries; status all.
void reset_filters(Board& board);
void leave(Board& board);

// Whether opening this run from the board keeps it in place as seen: a
// finished turn (done or failed), or an idle run the user has not read.
bool joins_frozen(const Session& s, bool synced);

// The pending entry after the selected one, wrapping to the first.
std::optional<std::string> next_urgent(const std::vector<std::string>& urgent,
                                       const std::optional<std::string>& selected);

// The board key: with the board open and in sight (the sidebar on screen,
// nothing over it) it closes; otherwise it opens the board, which stands in
// the sidebar's place, so the sidebar must show again. Returns whether the
// board is open.
bool toggle_activity(Board& board, bool sidebar_shown);

}  // namespace tarv::app::activity
