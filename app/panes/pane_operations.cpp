// Operations on the panes of the current layout: focus, split, close,
// zoom, gap drag, following a run to its new launch, and the pane flash.

#include <utility>

#include "panes/pane_state.hpp"

namespace tarv::app::panes {

// A run that is already selected is not selected again, but the keyboard focus is still requested
// for it.
void PaneState::focus_pane(PaneWindow& w, const std::string& launch) {
  if (w.selection() != launch) w.select_launch(launch);
  w.set_focus_request(true);
  w.repaint();
}

void PaneState::move_focus(PaneWindow& w, Direction direction) {
  const Layout* l = current_layout(w);
  if (!l || l->zoomed) return;
  // The render pass moves the layout's own focus to the new selection.
  if (auto next = l->neighbor(direction)) focus_pane(w, *next);
}

// True means the caller must not split. Only the size check explains itself with a notice; the
// settings page, the archive page and an empty wall refuse silently.
bool PaneState::split_refused(PaneWindow& w, Axis axis) const {
  if (w.settings_shown() || w.archived_shown()) return true;
  if (boards.wall_open && !boards.wall) return true;
  const AreaBounds area = w.pane_area();
  float width = area.width;
  float height = area.height;
  const auto selection = w.selection();
  const Layout* l = current_layout(w);
  // Measures the selected pane, or the whole area when the layout is zoomed or lacks the
  // selection. An area 1200 wide with a pane of width 0.25 gives 300 to compare with
  // min_split_width.
  if (selection && l && !l->zoomed) {
    if (auto r = l->rect_of(*selection)) {
      width *= r->width;
      height *= r->height;
    }
  }
  if (axis == Axis::Row ? width >= min_split_width : height >= min_split_height) return false;
  w.set_notice("这一格已经太小，再分就看不清了；可以先拖缝把它拉大，或" +
               w.titled("放大它", "zoom-pane") + "。");
  return true;
}

// An empty wall has no pane to split, so the run goes there through wall_add. Otherwise the
// selected run is the anchor, and a run of another project is accepted only on the wall.
void PaneState::split_with(PaneWindow& w, const std::string& launch, Axis axis) {
  if (boards.wall_open && !boards.wall) {
    wall_add(w, launch);
    return;
  }
  const SessionFacts* anchor_session = w.selected_session();
  if (!anchor_session) return;
  // A copy, since the pointer refers to facts held by the window, which is called again below.
  const SessionFacts anchor = *anchor_session;
  const SessionFacts* target_session =
      launch == anchor.launch_id ? anchor_session : find_session(w.sessions(), launch);
  if (!target_session) return;
  const SessionFacts target = *target_session;
  if (target.launch_id == anchor.launch_id || target.archived) return;
  if (target.cwd != anchor.cwd && !boards.wall_open) return;
  // Checked before the size limit, so a run already in the layout gets the focus even where a
  // split would be refused.
  if (const Layout* l = current_layout(w); l && l->contains(target.launch_id)) {
    focus_pane(w, target.launch_id);
    return;
  }
  if (split_refused(w, axis)) return;
  const auto key = current_board(w);
  if (!key) return;
  board_entry_for_anchor(*key, anchor.launch_id).split(anchor.launch_id, target.launch_id, axis);
  focus_pane(w, target.launch_id);
  w.save_view();
}

// Leaves the layout as it is: the anchor, its project (none for the wall) and the axis wait in
// pending_split while the palette is open.
void PaneState::split_new(PaneWindow& w, Axis axis) {
  if (boards.wall_open && !boards.wall) {
    w.set_notice("多项目分屏还没有会话；先从左侧拖动会话进来，再分屏。");
    return;
  }
  const SessionFacts* selected = w.selected_session();
  if (!selected) {
    w.set_notice("先打开一个会话，再分屏。");
    return;
  }
  if (split_refused(w, axis)) return;
  const SessionFacts anchor = *selected;
  pending_split = PendingSplit{anchor.cwd, anchor.launch_id,
                               boards.wall_open ? std::nullopt : std::optional(anchor.cwd), axis};
  w.open_agent_palette(anchor.cwd);
}

// Creates what is missing, and replaces a project board that lacks the anchor with a single pane
// of it. The reference points into boards, so use it before the boards change again.
Layout& PaneState::board_entry_for_anchor(const BoardKey& key, const std::string& anchor) {
  if (key.is_wall()) {
    if (!boards.wall) boards.wall = Layout::single(anchor);
    return *boards.wall;
  }
  Layout* board = boards.board(*key.project);
  if (board && board->contains(anchor)) return *board;
  boards.layouts.set(*key.project, Layout::single(anchor));
  return *boards.board(*key.project);
}

// A project with one pane needs no board, so one with fewer than two panes is removed. The wall is
// kept even with a single pane.
void PaneState::settle_board(const BoardKey& key) {
  if (key.is_wall()) return;
  if (const Layout* b = boards.board(*key.project); b && b->len() < 2)
    boards.remove_board(*key.project);
}

// Does nothing unless the selection is in the current layout, even when the pane to close is
// another one.
void PaneState::close_pane(PaneWindow& w, const std::string& launch) {
  const auto selection = w.selection();
  if (!selection) return;
  const auto key = current_board(w);
  if (!key) return;
  Layout* l = layout_for(boards, *key);
  if (!l || !l->contains(*selection)) return;
  // Closing the wall's last pane empties the wall and leaves it, as no pane remains to take the
  // focus.
  if (key->is_wall() && l->len() == 1 && l->contains(launch)) {
    boards.wall.reset();
    w.prune_right_panels();
    leave_wall(w, std::nullopt);
    return;
  }
  if (!l->close(launch)) return;
  // Copied before settle_board, which may remove the very layout that l points to.
  const std::string new_focus = l->focus;
  settle_board(*key);
  w.prune_right_panels();
  w.drop_view(launch);
  // The session itself keeps running; only its pane went.
  if (launch == *selection) focus_pane(w, new_focus);
  w.save_view();
  w.repaint();
}

// False means the action does not apply here. The focus is copied because close_pane changes the
// layout that holds it.
bool PaneState::close_action(PaneWindow& w) {
  const Layout* l = current_layout(w);
  if (!l || w.settings_shown() || w.archived_shown()) return false;
  const std::string focused = l->focus;
  close_pane(w, focused);
  return true;
}

void PaneState::toggle_zoom(PaneWindow& w) {
  const auto selection = w.selection();
  const auto key = current_board(w);
  if (!selection || !key) return;
  Layout* l = layout_for(boards, *key);
  // With fewer than two panes, or a selection outside the layout, there is no pane to zoom, so the
  // terminal's width is toggled instead.
  if (!l || l->len() < 2 || !l->contains(*selection)) {
    w.toggle_terminal_wide();
    return;
  }
  l->zoomed = !l->zoomed;
  w.set_focus_request(true);
  w.save_view();
  w.repaint();
}

void PaneState::equalize(PaneWindow& w, const BoardKey& key, const SplitPath& path) {
  // Ends a running gap drag first, so that further pointer moves cannot undo the equal sizes.
  split_drag.reset();
  if (!layout_for(boards, key)) return;
  equalize_split(boards, key, path);
  w.save_view();
  w.repaint();
}

void PaneState::begin_drag(PaneWindow& w, const BoardKey& key, const SplitPath& path) {
  const Layout* l = layout_for(boards, key);
  if (!l) return;
  const AreaBounds a = w.pane_area();
  if (auto d = begin_split_drag(*l, key, path, a.x, a.y, a.width, a.height)) {
    split_drag = std::move(d);
    w.repaint();
  }
}

void PaneState::drag_move(PaneWindow& w, float x, float y, bool left_button_held) {
  if (!split_drag) return;
  // A move without the button means the release was not seen here, so the drag ends now and its
  // last position is saved.
  if (!left_button_held) {
    end_drag(w);
    return;
  }
  // The view is saved when the drag ends, not on every move.
  drag_split(boards, *split_drag, split_drag->axis == Axis::Row ? x : y);
  w.repaint();
}

void PaneState::end_drag(PaneWindow& w) {
  if (!split_drag) return;
  split_drag.reset();
  w.save_view();
}

// Renames the launch on every project board, on the wall and in the wall's return target, and
// saves only if one of them held it.
void PaneState::rename_pane(PaneWindow& w, const std::string& old_launch,
                            const std::string& new_launch) {
  bool changed = false;
  BoardMap renamed;
  for (const auto& [key, board] : boards.layouts) {
    Layout l = board;
    // rename stands left of the || so that it runs for each board; the other way round, the first
    // hit would skip the rest.
    changed = l.rename(old_launch, new_launch) || changed;
    renamed.set(key, std::move(l));
  }
  boards.layouts = std::move(renamed);
  if (boards.wall) changed = boards.wall->rename(old_launch, new_launch) || changed;
  const bool returned = boards.wall_return == old_launch;
  if (returned) boards.wall_return = new_launch;
  if (changed) w.drop_view(old_launch);
  if (changed || returned) w.save_view();
}

void PaneState::flash_pane(PaneWindow& w, const std::string& launch) {
  flash = launch;
  // A new flash moves the deadline: one started 100 ms after another ends 100 ms later, and the
  // first timer finds it not yet due.
  flash_until_ = w.now_ms() + flash_ms;
  w.start_flash_timer(flash_ms);
  w.repaint();
}

// Flashes only where at least two panes are on screen; a zoomed or single pane needs no pointing
// out.
void PaneState::flash_in_split(PaneWindow& w, const std::string& launch) {
  const Layout* l = current_layout(w);
  if (l && l->len() >= 2 && !l->zoomed && l->contains(launch)) flash_pane(w, launch);
}

void PaneState::expire_flash(PaneWindow& w) {
  // A timer of an earlier flash that fires late clears nothing.
  if (!flash_until_ || w.now_ms() < *flash_until_) return;
  flash.reset();
  flash_until_.reset();
  w.repaint();
}

}  // namespace tarv::app::panes
