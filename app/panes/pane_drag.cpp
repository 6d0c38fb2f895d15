// The drop hint and the empty-wall mark while a session is dragged over the
// pane area.

#include "panes/pane_state.hpp"

namespace tarv::app::panes {

bool PaneState::drag_over_pane(const std::string& dragged, const std::string& card, Rect card_rect,
                               float x, float y) {
  const bool inside = x >= card_rect.left && y >= card_rect.top &&
                      x < card_rect.left + card_rect.width && y < card_rect.top + card_rect.height;
  if (!inside) return false;
  std::optional<DropHint> next;
  // A pane dragged over itself shows no hint.
  if (dragged != card) {
    if (auto zone = resolve_drop_zone(std::nullopt, card, card_rect, x, y))
      next = DropHint{card, *zone};
  }
  if (next == drop_hint) return false;
  drop_hint = std::move(next);
  return true;
}

bool PaneState::drag_over_empty_wall() { return !std::exchange(empty_wall_mark, true); }

void PaneState::drop_on_empty_wall(PaneWindow& w, const std::string& dragged) {
  empty_wall_mark = false;
  wall_add(w, dragged);
  json::Object o;
  o.set("launch", dragged);
  o.set("target", "empty-wall");
  o.set("zone", "Center");
  o.set("outcome", "placed");
  w.perf_log("drop_pane", json::Value(std::move(o)));
}

bool PaneState::drag_finished() {
  const bool shown = drop_hint.has_value() || empty_wall_mark;
  drop_hint.reset();
  empty_wall_mark = false;
  return shown;
}

}  // namespace tarv::app::panes
