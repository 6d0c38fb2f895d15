/*
 * Builds row lists from the inputs and saved state and answers keyboard moves from them. The jump
 * path works from drawn rows, so collapse and caps shape it, while stepping walks the groups
 * directly and ignores both. The marks in collapsed, expanded_groups and unfolded_groups share one
 * kind of key, a project's folder or a worktree's path. When the shown project changes, the old
 * one is read before browsing_project is overwritten, because its marks are dropped as it is left.
 */
#include "sidebar/navigation.hpp"

#include <algorithm>
#include <cmath>

#include "sidebar/project_view.hpp"
#include "sidebar/session_list.hpp"

namespace tarv::app::sidebar {

CappedRows drawn_group_rows(const Inputs& in, const State& st, const std::string& folder,
                            std::int64_t now) {
  if (st.collapsed.contains(folder)) return {};
  auto rows = group_rows(in, st, folder, now);
  // The cap applies to the shown rows alone. Folded rows are appended afterwards, so unfolding
  // brings in the whole folded list whatever the limit is.
  auto capped = cap_group_rows(rows.shown, group_row_limit(in, folder),
                               st.expanded_groups.contains(folder), in.selected_launch, in.synced);
  if (st.unfolded_groups.contains(folder))
    capped.rows.insert(capped.rows.end(), rows.folded.begin(), rows.folded.end());
  return capped;
}

CappedRows drawn_worktree_rows(const Inputs& in, const State& st, const std::string& path,
                               std::int64_t now) {
  if (!st.collapsed.contains(path)) return drawn_group_rows(in, st, path, now);
  // A collapsed worktree block still shows what waits for the user.
  CappedRows out;
  // Filters the uncapped list, so a waiting session that the cap would have cut off still appears.
  // Folded rows are not looked at.
  for (const auto* s : group_rows(in, st, path, now).shown)
    if (display::needs_you(*s)) out.rows.push_back(s);
  return out;
}

Rows jump_order(const Inputs& in, const State& st, std::int64_t now) {
  const auto all = groups(in);
  const auto project = project_in_view(in, st, all);
  if (!project) return {};
  return drawn_sessions(session_lines(in, st, {}, project, now));
}

std::optional<std::string> jump_target(const Inputs& in, const State& st, std::size_t index,
                                       std::int64_t now) {
  // Only indexes 0 to 8 have a number key, so a larger one is refused before the rows are built.
  if (index >= 9) return std::nullopt;
  auto order = jump_order(in, st, now);
  if (index >= order.size()) return std::nullopt;
  return order[index]->launch_id;
}

std::vector<std::string> step_order(const Inputs& in, const State& st, std::int64_t now) {
  std::vector<std::string> out;
  auto add = [&](const std::string& key) {
    auto rows = group_rows(in, st, key, now);
    for (const auto* s : rows.shown) out.push_back(s->launch_id);
    if (st.unfolded_groups.contains(key))
      for (const auto* s : rows.folded) out.push_back(s->launch_id);
  };
  for (const auto& g : groups(in)) {
    add(g.folder);
    for (const auto& w : in.worktrees)
      if (w.workspace_id == g.folder) add(w.path);
  }
  return out;
}

std::optional<std::string> step_target(const std::vector<std::string>& order,
                                       const std::optional<std::string>& selected, int delta) {
  if (order.empty()) return std::nullopt;
  // A selection that is no longer in the order is treated like no selection and starts from one
  // end.
  auto at = selected ? std::find(order.begin(), order.end(), *selected) : order.end();
  if (at == order.end()) return delta >= 0 ? order.front() : order.back();
  const auto n = static_cast<std::ptrdiff_t>(order.size());
  auto i = ((at - order.begin()) + delta) % n;
  // The remainder keeps the sign of the dividend: with three rows, stepping -1 from index 0 gives
  // -1, and adding 3 wraps to index 2.
  if (i < 0) i += n;
  return order[static_cast<std::size_t>(i)];
}

JumpNumbers jump_numbers(const ui::Modifiers& held, bool shown, bool pending, bool chorded) {
  // The window reports the primary modifier with its platform bit set too.
  if (!held.control || held.alt || held.shift || held.function) return JumpNumbers::Hide;
  // A chorded press gets Keep rather than Arm, so it starts no delay of its own.
  return shown || pending || chorded ? JumpNumbers::Keep : JumpNumbers::Arm;
}

bool toggle_group(const Inputs& in, State& st, const std::string& key) {
  // erase reports whether the key was there, so a collapsed group is opened and the function ends
  // here with its other marks untouched.
  if (st.collapsed.erase(key)) return false;
  st.collapsed.insert(key);
  st.expanded_groups.erase(key);
  st.unfolded_groups.erase(key);
  for (const auto* w : project_worktrees(in, key)) {
    st.expanded_groups.erase(w->path);
    st.unfolded_groups.erase(w->path);
  }
  return true;
}

void drop_project_marks(const Inputs& in, State& st, const std::string& project) {
  st.expanded_groups.erase(project);
  st.unfolded_groups.erase(project);
  for (const auto* w : project_worktrees(in, project)) {
    st.expanded_groups.erase(w->path);
    st.unfolded_groups.erase(w->path);
  }
}

bool follow_selection(const Inputs& in, State& st) {
  const auto all = groups(in);
  auto project = terminal_project_root(in, all);
  if (!project) return false;
  // With no project browsed yet, this counts as no move. It must be worked out before project is
  // moved from below.
  const bool moved = st.browsing_project && *st.browsing_project != *project;
  if (moved) drop_project_marks(in, st, *st.browsing_project);
  st.browsing_project = std::move(project);
  return moved;
}

bool browse_project(const Inputs& in, State& st, const std::string& folder) {
  const auto all = groups(in);
  const auto before = project_in_view(in, st, all);
  // An empty optional differs from any folder, so the first browse counts as a change though there
  // are no marks to drop.
  const bool changed = before != folder;
  if (changed && before) drop_project_marks(in, st, *before);
  st.browsing_project = folder;
  return changed;
}

bool nothing_to_browse(const Inputs& in, const std::string& folder, std::uint64_t unloaded) {
  if (unloaded > 0 || !project_worktrees(in, folder).empty()) return false;
  return std::ranges::none_of(in.sessions, [&](const protocol::Session& s) {
    return !s.details.archived && s.cwd == folder;
  });
}

bool toggle_sidebar(State& st) {
  st.hidden = !st.hidden;
  return true;
}

bool sidebar_visible(const State& st) { return !st.hidden; }

std::optional<float> reveal_scroll_offset(float row_top, float row_bottom, float view_top,
                                          float view_bottom, float offset, float max,
                                          float margin) {
  if (view_bottom - view_top <= 0) return std::nullopt;
  // With at most half a pixel of scroll range the list counts as unscrollable, and only a leftover
  // offset is corrected.
  if (max <= 0.5f) {
    if (offset < -0.5f) return 0.0f;
    return std::nullopt;
  }
  const float limit = view_top + margin;
  if (row_bottom + offset <= view_bottom && row_top + offset >= limit) return std::nullopt;
  const float height = std::max(row_bottom - row_top, 0.0f);
  // For a row at 500 to 530, a view from 0 to 400 and margin 4, limit is 4 and target is 4 + 0.35
  // * 366 = 132.1, so the offset becomes -367.9. The outer max keeps the top of a row taller than
  // the view at the limit.
  const float target = std::max(limit + 0.35f * (view_bottom - limit - height), limit);
  const float next = std::clamp(target - row_top, -max, 0.0f);
  if (std::abs(next - offset) < 1) return std::nullopt;
  return next;
}

}  // namespace tarv::app::sidebar
