#pragma once
// Reordering the sidebar by drag and drop: what a drop of a session row on
// another row of its folder would make of the folder's order (and whether
// it pins or unpins the dragged session), what a drop of a project row on
// another makes of the projects' order, the records of the drop a moving
// pointer would make, applying a session plan to the window's own list at
// once, and the drop line the target row draws.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sidebar/sidebar_model.hpp"
#include "tarv/protocol/workspace.hpp"
#include "tarv/ui/element.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::sidebar {

enum class PinChange : std::uint8_t { Unpin = 0, Pin = 1, Keep = 2 };

struct SessionReorderPlan {
  std::vector<std::string> pinned;    // session ids
  std::vector<std::string> unpinned;  // session ids
  PinChange pin_change = PinChange::Keep;
  friend bool operator==(const SessionReorderPlan&, const SessionReorderPlan&) = default;
};

// None when the drop would change nothing or either row is not among the
// folder's shown rows (folded rows and other folders are never targets).
std::optional<SessionReorderPlan> plan_session_reorder(const Rows& shown, const Rows& folded,
                                                       std::string_view dragged,
                                                       std::string_view target, bool after);

// Every project id in its new order; none when nothing would change.
std::optional<std::vector<std::string>> plan_workspace_reorder(std::span<const std::string> ids,
                                                               std::string_view dragged,
                                                               std::string_view target, bool after);

// The drop a pointer over a row would make, set only while it would change
// the order.
struct SessionDrop {
  std::string dragged, target;  // launch ids
  bool after = false;
  PinChange pin_change = PinChange::Keep;
  friend bool operator==(const SessionDrop&, const SessionDrop&) = default;
};
struct ProjectDrop {
  std::string dragged, target;  // project ids
  bool after = false;
  friend bool operator==(const ProjectDrop&, const ProjectDrop&) = default;
};

// What a dragged project row carries.
struct DraggedWorkspace {
  std::string id;
  std::string name;
  std::uint64_t sessions = 0;
};

// The ghost under the pointer: "{name} · {n} 个会话", or the name alone.
ui::Element workspace_drag_ghost(const theme::Palette& c, const DraggedWorkspace& d);

// The pointer's half of a row: strictly below its middle is after.
bool drop_after(float pointer_y, float row_top, float row_height);

// The record for a pointer over a session row of `folder`.
std::optional<SessionDrop> session_drop_at(const Inputs& in, const State& st,
                                           std::string_view folder, std::string_view dragged,
                                           std::string_view target, bool after, std::int64_t now);

// The newest of now and every row's activity: the stamp that keeps a
// manual order above activity until something happens after it.
std::int64_t manual_stamp(const Rows& shown, const Rows& folded, std::int64_t now);

// The plan applied to the window's sessions of the folder at once.
void apply_session_plan(std::vector<protocol::Session>& sessions, std::string_view folder,
                        const SessionReorderPlan& plan, std::int64_t stamp);

// The projects rebuilt in the plan's order with their positions; projects
// the plan lacks follow in ascending id order.
std::vector<protocol::Workspace> reordered_workspaces(std::span<const protocol::Workspace> all,
                                                      std::span<const std::string> plan);

// The text over the drop line: "取消置顶", "置顶" or none.
std::optional<std::string> drop_label(PinChange change);

// The accent bar with a dot at each end, above (before) or below (after)
// the target row, with an optional label badge.
ui::Element drop_line(const theme::Palette& c, bool after, std::optional<std::string> label,
                      float inset);

}  // namespace tarv::app::sidebar
