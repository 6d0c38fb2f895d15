// A dragged session released over a pane: which zone was meant, whether
// the drop is allowed, and how the current board or the wall changes.

#include "panes/pane_state.hpp"

namespace tarv::app::panes {

namespace {

// The zone is recorded only when a caller passes one, as drop_session does for a placed drop; a
// refusal logs just its outcome.
void log_drop(PaneWindow& w, const std::string& dragged, const std::string& target,
              std::string_view outcome, std::optional<Zone> zone = std::nullopt) {
  json::Object o;
  o.set("launch", dragged);
  o.set("target", target);
  if (zone) o.set("zone", zone_name(*zone));
  o.set("outcome", outcome);
  w.perf_log("drop_pane", json::Value(std::move(o)));
}

}  // namespace

// The checks run in order and each refusal is logged before the boards are touched; only after
// apply_board_drop accepts do the focus and the saved view follow.
void PaneState::drop_session(PaneWindow& w, const std::string& dragged, const std::string& target,
                             float x, float y) {
  // Taken and cleared at once, so no early return below leaves the hint on screen.
  const auto hint = std::exchange(drop_hint, std::nullopt);
  if (dragged == target) return;

  const AreaBounds area = w.pane_area();
  // The whole area stands for the target when the layout is zoomed or lacks it. Otherwise its unit
  // rect is scaled: in an area 1200 wide at x 0, left 0.5 and width 0.5 give a pane from 600 to
  // 1200.
  Rect rect{area.x, area.y, area.width, area.height};
  const Layout* layout = current_layout(w);
  if (layout && !layout->zoomed) {
    if (auto unit = layout->rect_of(target))
      rect = {area.x + area.width * unit->left, area.y + area.height * unit->top,
              area.width * unit->width, area.height * unit->height};
  }
  const auto zone = resolve_drop_zone(hint, target, rect, x, y);
  if (!zone) return log_drop(w, dragged, target, "no_zone");

  const SessionFacts* anchor = w.selected_session();
  if (!anchor) return log_drop(w, dragged, target, "no_anchor");
  const SessionFacts* moved =
      w.selection() == dragged ? anchor : find_session(w.sessions(), dragged);
  if (!moved) return log_drop(w, dragged, target, "no_session");
  if (moved->archived) return log_drop(w, dragged, target, "archived");

  if (!boards.wall_open && moved->cwd != anchor->cwd) {
    w.set_notice("项目里的分屏只放这个项目的会话；要并排看几个项目，用" +
                 w.titled("多项目分屏", "toggle-wall") + "。");
    log_drop(w, dragged, target, "cross_project");
    w.repaint();
    return;
  }
  // A run moved within its own layout may go to any edge.
  const bool horizontal = *zone == Zone::Left || *zone == Zone::Right;
  // A center drop is neither horizontal nor vertical, so the size limits never refuse it.
  const bool vertical = *zone == Zone::Top || *zone == Zone::Bottom;
  const bool too_small =
      (horizontal && rect.width < min_split_width) || (vertical && rect.height < min_split_height);
  if (too_small && !(layout && layout->contains(dragged))) {
    w.set_notice("这一格已经太小，再分就看不清了；可以放在中间替换它。");
    log_drop(w, dragged, target, "too_small");
    w.repaint();
    return;
  }
  const auto key = current_board(w);
  if (!key) return log_drop(w, dragged, target, "no_board");

  if (!apply_board_drop(boards, *key, dragged, target, *zone))
    return log_drop(w, dragged, target, "place_refused");
  w.close_sidebar_overlay();
  // Runs before the save, so a project board left with fewer than two panes is not stored.
  settle_board(*key);
  focus_pane(w, dragged);
  w.save_view();
  log_drop(w, dragged, target, "placed", zone);
  w.repaint();
}

}  // namespace tarv::app::panes
