/*
 * Takes one snapshot of the values the column is drawn from, so that two renders can be compared
 * by value. An open board settles the reading at once; otherwise the list, the host's row data and
 * the column's own state are gathered in turn. The row data is read once and serves both the marks
 * and the actions behind the titles.
 */
#pragma once
// The sidebar column's reading of what it draws from (see drawn_inputs.hpp).

#include "sidebar/column.hpp"
#include "sidebar/drawn_inputs.hpp"

namespace tarv::app::sidebar {

template <class W>
DrawnInputs Column<W>::drawn_inputs(W& w, ui::Window& window, ui::Context<W>& cx) {
  DrawnInputs d;
  // With the board open all other fields keep their defaults, so successive readings compare equal
  // whatever the list does.
  if (host_->board_open(w)) {
    d.board = true;
    return d;
  }
  d.scheme = column_detail::shown_scheme(cx.app());
  const auto in = inputs(w);
  d.sessions = in.sessions.data();
  d.count = in.sessions.size();
  d.changes = host_->changes(w);
  d.catalogue = catalogue_digest(in.workspaces, in.worktrees, host_->counts(w));
  for (const auto& p : in.workspaces)
    if (host_->loading(w, p.path)) d.loading.push_back(p.path);
  for (const auto folder : host_->folder_index(w).order)
    if (host_->loading(w, std::string(folder))) d.loading.emplace_back(folder);
  d.cwd = in.cwd;
  d.selected_launch = in.selected_launch;
  d.launch_workspace = in.launch_workspace;
  d.synced = in.synced;

  const auto row = host_->row(w, cx);
  d.launchers.assign(row.launchers.begin(), row.launchers.end());
  d.picks.assign(row.picks.begin(), row.picks.end());
  d.marks = row.marks;
  d.numbered = numbered_rows(w);
  d.in_panes = host_->in_panes(w, cx);
  if (const auto* dragged = window.active_drag<panes::DraggedSession>())
    d.dragging = dragged->launch;
  d.session_drop = session_drop;
  d.project_drop = project_drop;
  d.covered = host_->covered(w);

  const auto now = status::now_ms();
  const auto& summary = list_summary(w);
  // The clock goes in only while a session works: readings at 1000 and 1016 then differ, while an
  // idle list leaves 0.
  if (summary.working) d.turn = now;
  // Moves to a later end, or to none, once the clock reaches this one.
  d.next_reminder = summary.next_reminder(now);

  d.state = state;
  d.frame = frame;
  d.layout = layout;
  d.width = shown_width();
  d.narrow = narrow;
  d.session_offset = session_scroll.offset();
  d.projects_offset = projects_scroll.offset();
  const auto acts = actions(w, window, row, cx);
  d.renaming_project = acts.renaming_project;
  d.purpose_for = acts.purpose_for;
  d.titles = acts.new_session_title + '\n' + acts.add_project_title + '\n' + acts.layout_title +
             '\n' + acts.quick_access_hint;
  return d;
}

}  // namespace tarv::app::sidebar
