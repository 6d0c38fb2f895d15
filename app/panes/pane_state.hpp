#pragma once
// The window's pane state and the operations on it: the wall (open, fill,
// leave), splitting, closing, zooming, moving the focus, dragging gaps,
// dropping sessions onto panes, following a run to its new launch,
// flashing a pane, and taking archived runs out of every layout. Each
// operation reads the window and asks it for effects through `PaneWindow`.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "panes/boards.hpp"
#include "panes/drop_zone.hpp"
#include "panes/gap_drag.hpp"
#include "panes/layout.hpp"
#include "panes/pane_window.hpp"

namespace tarv::app::panes {

// A split waiting for the session the user is about to start.
struct PendingSplit {
  std::string folder;
  std::string anchor;
  // None when the split was asked for on the wall.
  std::optional<std::string> board;
  Axis axis = Axis::Row;
  bool operator==(const PendingSplit&) const = default;
};

inline constexpr std::int64_t flash_ms = 900;

// One archive reply of a batch: whether it counts as archived.
struct ArchiveReply {
  std::string launch;
  bool archived = false;
};
// The batch-archive message and whether an undo is offered.
struct BatchArchiveMessage {
  std::string text;
  bool offer_undo = false;
};

class PaneState {
 public:
  Boards boards;
  std::optional<PendingSplit> pending_split;
  std::optional<SplitDrag> split_drag;
  std::optional<std::string> flash;
  std::optional<DropHint> drop_hint;
  // Set while a dragged session is held over the empty-wall page.
  bool empty_wall_mark = false;

  // ---- boards and the wall ----
  [[nodiscard]] std::optional<BoardKey> current_board(const PaneWindow& w) const;
  [[nodiscard]] const Layout* current_layout(const PaneWindow& w) const;
  [[nodiscard]] Layout* current_layout(const PaneWindow& w);
  [[nodiscard]] std::vector<std::string> kept_panes(const PaneWindow& w) const;
  [[nodiscard]] std::vector<std::string> visible_panes(const PaneWindow& w,
                                                       bool files_cover_panes) const;
  void toggle_wall(PaneWindow& w);
  void leave_wall(PaneWindow& w, const std::optional<std::string>& target);
  void go_to_project(PaneWindow& w);
  void wall_add(PaneWindow& w, const std::string& launch);
  void wall_remove(PaneWindow& w, const std::string& launch);
  void wall_open_active(PaneWindow& w, const std::vector<std::string>& candidates);
  // The render pass's part: prune (when the list is synced), keep the
  // layouts' focus on the selection, close the wall when the selection
  // left it, and settle the pending split. True when the view must be saved.
  bool render_pass(PaneWindow& w, bool sessions_synced, bool palette_open,
                   bool operation_in_flight);

  // ---- pane operations ----
  void focus_pane(PaneWindow& w, const std::string& launch);
  void move_focus(PaneWindow& w, Direction direction);
  [[nodiscard]] bool split_refused(PaneWindow& w, Axis axis) const;
  void split_with(PaneWindow& w, const std::string& launch, Axis axis);
  void split_new(PaneWindow& w, Axis axis);
  Layout& board_entry_for_anchor(const BoardKey& key, const std::string& anchor);
  void close_pane(PaneWindow& w, const std::string& launch);
  void settle_board(const BoardKey& key);
  // The window's close command: closes the current layout's focused pane
  // (its session keeps running) when the pane area shows a layout. False
  // when there is none: the window then asks its close guard.
  bool close_action(PaneWindow& w);
  void toggle_zoom(PaneWindow& w);
  void equalize(PaneWindow& w, const BoardKey& key, const SplitPath& path);
  void begin_drag(PaneWindow& w, const BoardKey& key, const SplitPath& path);
  // A mouse move over the window: `pointer` along the drag's axis.
  void drag_move(PaneWindow& w, float x, float y, bool left_button_held);
  void end_drag(PaneWindow& w);
  void rename_pane(PaneWindow& w, const std::string& old_launch, const std::string& new_launch);
  void flash_pane(PaneWindow& w, const std::string& launch);
  // A session chosen while the panes show a split it is one pane of (not
  // zoomed): its pane flashes, so the eye finds which one it is.
  void flash_in_split(PaneWindow& w, const std::string& launch);
  // The flash timer fired: clears the flash when its time has come.
  void expire_flash(PaneWindow& w);

  // ---- dropping sessions ----
  void drop_session(PaneWindow& w, const std::string& dragged, const std::string& target, float x,
                    float y);

  // ---- dragging sessions over the pane area ----
  // A dragged session moved over a pane card whose bounds are `card_rect`
  // (pixels): keeps the drop hint current. True when the window must
  // repaint (the target or its zone changed).
  bool drag_over_pane(const std::string& dragged, const std::string& card, Rect card_rect, float x,
                      float y);
  // Held over the empty-wall page; true when the mark is new.
  bool drag_over_empty_wall();
  void drop_on_empty_wall(PaneWindow& w, const std::string& dragged);
  // The drag ended without reaching a drop listener here (released
  // elsewhere, cancelled, or gone out of the window): the hint and the mark
  // go, so no pane keeps showing where a drop would have landed. True when
  // something was shown.
  bool drag_finished();
  // Run by the pane area's drag-move and drag-end listeners with whether
  // the drag still lasts and whether the pointer is inside the window: once
  // the drag is over (dropped anywhere, cancelled) or the pointer has left
  // the window, the hint and the mark go. True when the window must repaint.
  bool settle_drag(bool dragging, bool pointer_in_window) {
    return (!dragging || !pointer_in_window) && drag_finished();
  }

  // ---- archived runs ----
  void drop_archived(PaneWindow& w, const std::string& launch);
  void move_off_archived(PaneWindow& w, const std::vector<std::string>& archived);
  // After a batch archive: each archived run leaves, the selection moves,
  // and the message says how many went and how many stayed.
  BatchArchiveMessage finish_batch_archive(PaneWindow& w, const std::vector<ArchiveReply>& replies);

 private:
  [[nodiscard]] bool wall_showing(const PaneWindow& w) const;
  std::optional<std::int64_t> flash_until_;
};

// The run to select after `current` left with the `archived` ones: the
// first eligible run after it in `order`, else the nearest before it;
// the first eligible run when `current` is not in `order`.
std::optional<std::string> after_archive(const std::vector<std::string>& order,
                                         const std::string& current,
                                         const std::vector<std::string>& archived);

}  // namespace tarv::app::panes
