#pragma once
// Moving through the sidebar by keyboard: the rows that carry the jump
// numbers 1 to 9, the order the next/previous keys step through, and the
// sidebar's visibility switch. The jump order is built from the very rows
// the sidebar draws, so a number always lands on the row that shows it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sidebar/sidebar_model.hpp"
#include "tarv/ui/keystroke.hpp"

namespace tarv::app::sidebar {

// The rows one group draws: none while it is collapsed, else its capped
// rows, followed by its folded rows when the user unfolded them.
CappedRows drawn_group_rows(const Inputs& in, const State& st, const std::string& folder,
                            std::int64_t now);

// The rows a worktree block draws: only those waiting for the user while
// the block is collapsed.
CappedRows drawn_worktree_rows(const Inputs& in, const State& st, const std::string& path,
                               std::int64_t now);

// Every drawn row of the project in view, its own rows and then its
// worktree blocks'; the jump keys use its first nine and range picks
// span exactly these.
Rows jump_order(const Inputs& in, const State& st, std::int64_t now);

// The launch of the n-th drawn row (0-based), if there is one.
std::optional<std::string> jump_target(const Inputs& in, const State& st, std::size_t index,
                                       std::int64_t now);

// The order the next/previous keys step through: every group's rows in
// its held order (and folded rows it shows), ignoring collapse and caps,
// so stepping reaches every listed session.
std::vector<std::string> step_order(const Inputs& in, const State& st, std::int64_t now);

// The launch one step (delta +1 or -1) from the selection, wrapping around;
// without a listed selection, the first (forward) or last (backward).
std::optional<std::string> step_target(const std::vector<std::string>& order,
                                       const std::optional<std::string>& selected, int delta);

// The jump numbers while keys are held: the primary modifier alone arms
// the short delay before they show; anything else hides them at once.
// `chorded`: a key was typed with it since it went down (a shortcut or a
// terminal's control key), so this press is no jump gesture.
enum class JumpNumbers : std::uint8_t { Hide, Arm, Keep };
JumpNumbers jump_numbers(const ui::Modifiers& held, bool shown, bool pending, bool chorded = false);
inline constexpr int jump_number_delay_ms = 350;

// The show/hide key flips the saved flag; returns whether it changed (the
// view file is then written). The sidebar keeps its column at every window
// width, so the key works the same in narrow windows.
bool toggle_sidebar(State& st);

// A group header's click: collapsing drops the group's show-all and
// unfolded marks (a project's also for its worktree blocks), so expanding
// it again shows the capped list. Returns whether it is collapsed now.
bool toggle_group(const Inputs& in, State& st, const std::string& key);

// The session column leaves a project: its own and its worktrees'
// show-all and unfolded marks go with it.
void drop_project_marks(const Inputs& in, State& st, const std::string& project);

// The session column follows the selected run's project. True when it
// moved off another project it was showing (the list then starts at its
// top again).
bool follow_selection(const Inputs& in, State& st);

// Browsing a project's sessions without selecting anything: the project in
// view before is left (its marks dropped); true when it changed, and the
// list then starts at its top and the picks are cleared.
bool browse_project(const Inputs& in, State& st, const std::string& folder);

// Whether a project has nothing to browse: no listed session, none left
// on the service (`unloaded`) and no worktree. Browsing one makes it the
// current project instead, which shows its empty state.
bool nothing_to_browse(const Inputs& in, const std::string& folder, std::uint64_t unloaded);

bool sidebar_visible(const State& st);

// The scroll offset (0 at the top, negative scrolled down, at least -max)
// that reveals a row: none while the row is already whole between the
// view's top plus the margin and its bottom, or the change is under a
// pixel; else the row placed 35% of the way down the free space. A list
// that does not scroll but was left scrolled goes back to its top. The
// row's top and bottom are where it is laid out at offset 0.
std::optional<float> reveal_scroll_offset(float row_top, float row_bottom, float view_top,
                                          float view_bottom, float offset, float max,
                                          float margin = 4);

}  // namespace tarv::app::sidebar
