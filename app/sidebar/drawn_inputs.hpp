#pragma once
// What the sidebar column draws from, read from the window at each of the
// root's renders: the sidebar is drawn again only when this moved, so a
// notification of the root for anything else (a terminal's title, the
// status line, a toolbar button) places the kept sidebar as it was. The
// sidebar's own scrolling, focus and hover reach it through the UI layer;
// relative times move on with its own period.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sidebar/reorder.hpp"
#include "sidebar/sidebar_model.hpp"
#include "sidebar/sidebar_view.hpp"
#include "tarv/client/launcher.hpp"
#include "tarv/protocol/session_update.hpp"
#include "tarv/protocol/workspace.hpp"
#include "tarv/ui/geometry.hpp"

namespace tarv::app::sidebar {

struct DrawnInputs {
  // The activity board stands in the column's place: it renders again for
  // the root's loud notifications, as a part view does, not by these.
  bool board = false;
  std::uint8_t scheme = 0;
  // The list: where it lies and its change count stand for its sessions.
  const protocol::Session* sessions = nullptr;
  std::size_t count = 0;
  std::uint64_t changes = 0;
  // The projects, worktrees and the service's counts per folder, as one
  // number (see `catalogue_digest`).
  std::uint64_t catalogue = 0;
  std::vector<std::string> loading;  // folders whose older page is on its way
  std::string cwd;
  std::optional<std::string> selected_launch;
  bool launch_workspace = false;
  bool synced = false;
  // The rows' marks and the window's state over them.
  api::Launchers launchers;
  std::vector<std::string> picks, numbered, in_panes;
  std::optional<std::string> dragging;
  std::optional<SessionDrop> session_drop;
  std::optional<ProjectDrop> project_drop;
  bool covered = false;
  const void* marks = nullptr;
  // The working dots turn with the clock; a reminder's end lists its row again.
  std::int64_t turn = 0;
  std::optional<std::int64_t> next_reminder;
  // The column's own state, layout and sizes, and the scroll positions set
  // by code (a revealed row).
  State state;
  Frame frame;
  Layout layout = Layout::SingleList;
  float width = 0;
  bool narrow = false;
  ui::Point session_offset, projects_offset;
  // The inputs drawn in its rows and the buttons' titles.
  std::optional<std::string> renaming_project, purpose_for;
  std::string titles;

  friend bool operator==(const DrawnInputs&, const DrawnInputs&) = default;
};

// Every field of the projects, worktrees and counts the rows read, mixed
// into one number: a few hundred projects are walked each render, never
// copied or compared field by field.
std::uint64_t catalogue_digest(std::span<const protocol::Workspace> workspaces,
                               std::span<const protocol::Worktree> worktrees,
                               const protocol::FolderSessionCounts& counts);

// Counts the changes of what the sidebar draws from; `take` says whether
// `now` differs from what it was last drawn from.
class DrawnCount {
 public:
  bool take(DrawnInputs now) {
    if (last_ && *last_ == now) return false;
    last_ = std::move(now);
    ++count_;
    return true;
  }
  std::uint64_t count() const { return count_; }

 private:
  std::optional<DrawnInputs> last_;
  std::uint64_t count_ = 0;
};

}  // namespace tarv::app::sidebar
