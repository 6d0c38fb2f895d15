// The boards and the multi-project wall as the window moves between them,
// and the render pass's upkeep of the layouts.

#include <algorithm>

#include "panes/pane_state.hpp"

namespace tarv::app::panes {

namespace {

// Both notices of `wall_add` begin with this text, and `toggle_wall` looks for it to clear that
// hint once the wall opens, so it must change together with them.
constexpr std::string_view wall_added_prefix = "已加入多项目分屏";

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

void select_if_other(PaneWindow& w, const std::string& launch) {
  if (w.selection() != launch) w.select_launch(launch);
}

}  // namespace

std::optional<BoardKey> PaneState::current_board(const PaneWindow& w) const {
  return panes::current_board(boards, w.selection(), w.selected_session());
}

const Layout* PaneState::current_layout(const PaneWindow& w) const {
  return panes::current_layout(boards, w.selection(), w.selected_session());
}

Layout* PaneState::current_layout(const PaneWindow& w) {
  return panes::current_layout(boards, w.selection(), w.selected_session());
}

std::vector<std::string> PaneState::kept_panes(const PaneWindow& w) const {
  return panes::kept_panes(boards, w.selection(), w.selected_session());
}

std::vector<std::string> PaneState::visible_panes(const PaneWindow& w,
                                                  bool files_cover_panes) const {
  const bool covered = files_cover_panes && !w.settings_shown() && !w.archived_shown();
  return panes::visible_panes(boards, w.selection(), w.selected_session(), covered);
}

// `wall_open` alone is not enough, since a page can cover an open wall; `wall_add` and
// `wall_remove` then treat it like a closed one and leave the selection alone.
bool PaneState::wall_showing(const PaneWindow& w) const {
  return boards.wall_open && !w.settings_shown() && !w.archived_shown();
}

// One command with three outcomes: an open wall under a page is uncovered, a visible one is left,
// and a closed one is entered. Entering records `wall_return`, which `leave_wall` uses to go back.
void PaneState::toggle_wall(PaneWindow& w) {
  if (boards.wall_open && (w.settings_shown() || w.archived_shown())) {
    // A page covers the open wall: uncover it.
    w.close_pages();
    w.set_focus_request(boards.wall.has_value());
    w.restore_focus();
    return;
  }
  if (boards.wall_open) {
    leave_wall(w, std::nullopt);
    w.restore_focus();
    return;
  }
  pending_split.reset();
  w.close_pages();
  if (starts_with(w.notice(), wall_added_prefix)) w.set_notice("");
  const auto target = plan_wall_enter(boards.wall, w.selection(), w.sessions());
  boards.wall_open = true;
  // Taken before `select_if_other` below moves the selection into the wall; later it would name a
  // wall pane, and leaving would not return to the earlier run.
  boards.wall_return = w.selection();
  if (!target) {
    // None of its panes is live: open empty rather than show dead panes.
    boards.wall.reset();
    w.set_focus_request(false);
  } else {
    select_if_other(w, *target);
    boards.wall->set_focus(*target);
    w.set_focus_request(true);
  }
  w.restore_focus();
  w.save_view();
  w.repaint();
}

// Selects `target` if given, else the run remembered on entering if it is still live; otherwise
// the selection stays. The remembered run is cleared in every case, so it serves one visit.
void PaneState::leave_wall(PaneWindow& w, const std::optional<std::string>& target) {
  boards.wall_open = false;
  pending_split.reset();
  const auto back = std::exchange(boards.wall_return, std::nullopt);
  std::optional<std::string> run = target;
  if (!run && back && is_live(w.sessions(), *back)) run = back;
  if (run) select_if_other(w, *run);
  w.set_focus_request(true);
  w.save_view();
  w.repaint();
}

void PaneState::go_to_project(PaneWindow& w) {
  if (!boards.wall_open) return;
  boards.wall_open = false;
  boards.wall_return.reset();
  pending_split.reset();
  w.save_view();
}

// A run already on the wall is not added twice: it is selected and flashed when the wall shows,
// otherwise nothing happens. A run that is not live, or that `split_into_slot` refuses, returns
// before anything is saved.
void PaneState::wall_add(PaneWindow& w, const std::string& launch) {
  const bool showing = wall_showing(w);
  if (boards.wall && boards.wall->contains(launch)) {
    if (!showing) return;
    w.close_sidebar_overlay();
    select_if_other(w, launch);
    w.set_focus_request(true);
    w.repaint();
    flash_pane(w, launch);
    return;
  }
  if (!is_live(w.sessions(), launch)) return;
  const bool grown = boards.wall.has_value();
  std::string previous_focus;
  if (!boards.wall) {
    boards.wall = Layout::single(launch);
  } else {
    previous_focus = boards.wall->focus;
    const AreaBounds area = w.pane_area();
    if (!split_into_slot(*boards.wall, launch, area.width, area.height)) return;
  }
  if (showing) {
    w.close_sidebar_overlay();
    w.set_notice("");
    select_if_other(w, launch);
    w.set_focus_request(true);
  } else {
    // Adding in the background must not move the wall's focus, so the earlier one is put back. A
    // wall just created has none to restore.
    if (grown) boards.wall->focus = previous_focus;
    const std::string key = w.titled("", "toggle-wall");
    if (grown)
      w.set_notice("已加入多项目分屏，共 " + std::to_string(boards.wall->len()) +
                   " 个会话；点工具栏的分屏按钮" + key + "打开。");
    else
      w.set_notice("已加入多项目分屏；点工具栏的分屏按钮" + key + "打开。");
  }
  w.save_view();
  w.repaint();
}

void PaneState::wall_remove(PaneWindow& w, const std::string& launch) {
  if (wall_showing(w)) {
    close_pane(w, launch);
    return;
  }
  if (!boards.wall || !boards.wall->contains(launch)) return;
  if (boards.wall->len() == 1) {
    boards.wall.reset();
    // The wall can be open under a page here; when its last pane goes, it is closed as well and
    // the remembered run dropped.
    if (boards.wall_open) {
      boards.wall_open = false;
      boards.wall_return.reset();
    }
  } else {
    boards.wall->close(launch);
  }
  w.save_view();
  w.repaint();
}

void PaneState::wall_open_active(PaneWindow& w, const std::vector<std::string>& candidates) {
  const std::vector<std::string> ids = active_wall_ids(w.sessions(), candidates);
  if (ids.empty()) {
    w.set_notice("当前没有可铺进多项目分屏的活跃会话。");
    w.repaint();
    return;
  }
  const AreaBounds area = w.pane_area();
  // The area counts as at least 960 by 600, so a small or still zero one gives the builder room:
  // 700 by 650 is built as 960 by 650.
  Layout built = build_active_wall(boards.wall, ids, std::max(area.width, 960.0f),
                                   std::max(area.height, 600.0f));
  // A wall that is already open keeps its remembered run, because the selection may by now be one
  // of its own panes.
  if (!boards.wall_open) boards.wall_return = w.selection();
  boards.wall = std::move(built);
  boards.wall_open = true;
  pending_split.reset();
  w.close_pages();
  select_if_other(w, boards.wall->focus);
  w.set_notice("已将 " + std::to_string(boards.wall->len()) + " 个活跃会话铺进多项目分屏。");
  w.set_focus_request(true);
  w.restore_focus();
  w.save_view();
  w.repaint();
}

bool PaneState::render_pass(PaneWindow& w, bool sessions_synced, bool palette_open,
                            bool operation_in_flight) {
  bool save = false;
  if (sessions_synced) {
    const PruneResult pruned = sync_layout(boards, w.selection(), w.sessions());
    const bool panels = w.prune_right_panels();
    save = pruned.changed || panels;
  }
  const auto selection = w.selection();
  if (selection) {
    // The layouts follow the selection with their focus.
    Layout* l = nullptr;
    if (boards.wall_open)
      l = boards.wall && boards.wall->contains(*selection) ? &*boards.wall : nullptr;
    else
      l = current_layout(w);
    if (l && l->set_focus(*selection)) save = true;
    // A selection outside the open wall closes it, unless it is the run a
    // split on the wall waits for.
    const bool awaited = pending_split && !pending_split->board;
    if (boards.wall_open && boards.wall && !boards.wall->contains(*selection) && !awaited) {
      boards.wall_open = false;
      boards.wall_return.reset();
      save = true;
    }
  }
  // Taken out up front, so a pending split ends with this pass unless the last branch puts it
  // back. That needs the anchor still selected and the palette open or an operation in flight.
  if (auto pending = std::exchange(pending_split, std::nullopt)) {
    std::optional<BoardKey> key;
    if (selection) {
      // A newly started run is not in the wall's layout yet, so for a split asked for on the wall,
      // the wall being open is enough.
      const bool wall_key = boards.wall_open &&
                            ((boards.wall && boards.wall->contains(*selection)) || !pending->board);
      if (wall_key)
        key = BoardKey::wall();
      else if (const SessionFacts* s = find_session(w.sessions(), *selection))
        key = BoardKey::of(s->cwd);
      else
        key = BoardKey::of(pending->folder);
    }
    const BoardKey wanted = pending->board ? BoardKey::of(*pending->board) : BoardKey::wall();
    // Example: a split in folder A anchored at run 1 completes when run 2 of A is selected on that
    // board. A run of folder B gives another key, and the request is dropped.
    if (key && *key == wanted && *selection != pending->anchor) {
      board_entry_for_anchor(wanted, pending->anchor)
          .split(pending->anchor, *selection, pending->axis);
      save = true;
    } else if (selection == pending->anchor && (palette_open || operation_in_flight)) {
      pending_split = std::move(pending);
    }
  }
  if (save) w.save_view();
  return save;
}

}  // namespace tarv::app::panes
