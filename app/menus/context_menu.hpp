#pragma once
// The window's one context menu. Every menu of the window (a session's,
// a project's, a terminal's, a selection's, a file's, the sidebar layout's,
// a worktree's, the picked rows') opens here: a popover list whose entries
// each run one action, with a cursor that the arrows, the pointer and
// Enter share. Opening another menu replaces the open one; the last place
// a menu opened at is kept for the menus that open "where the last one
// did" (the remind-later choices, the worktrees to adopt).
//
// The entries are the layer's menu rows (`ui::ContextMenuItem`), into which
// the window's command menus are turned (`commands::context_items`); a
// blocked row shows but cannot be chosen. The menu does not know the
// window: choosing runs the row's action and dismissing runs `dismiss`,
// both after the menu's own update, so they may close the menu again.

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "tarv/ui/actions.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/element.hpp"
#include "tarv/ui/keystroke.hpp"

namespace tarv::app::menus {

// Where a menu opens: the window point and which corner of the popover sits
// on it.
struct Origin {
  ui::Point at;
  ui::Anchor corner = ui::Anchor::TopLeft;
  friend bool operator==(const Origin&, const Origin&) = default;
};

// Whether the keyboard may highlight a row: a choosable item or a target
// with a command, not a separator, a note, a blocked row or a target that
// only shows.
bool steppable(const ui::ContextMenuItem& entry);

// The open menu: its rows, the highlighted one and where it stands.
struct Menu {
  std::optional<std::size_t> cursor;
  std::vector<ui::ContextMenuItem> entries;
  Origin origin;
  // Moves the cursor to the vezu (or previous) steppable row, wrapping; from
  // no cursor (or one on a row that cannot be stepped to) to the first (or
  // last) one. A menu without steppable rows keeps no cursor.
  void step(bool forward);
};

// What a key does while a menu is open.
enum class KeyEffect : unsigned char { StepBack, StepForward, Choose, Dismiss, CloseAndPass };
// Up and down step and Enter and Space choose, unless Ctrl, Alt or the
// platform key is held (Shift does not count); Escape always dismisses;
// any other key closes the menu and goes on to its target.
KeyEffect key_effect(const ui::Keystroke& key);

class ContextMenu {
 public:
  using Cx = ui::Context<ContextMenu>;
  explicit ContextMenu(ui::App& app) : app_(app) {}

  // The window's dismissal of its overlays; it closes this menu too.
  std::function<void()> dismiss;

  // A menu opened by a press leaves the keyboard focus where it was (the
  // terminal typed into, a field): its keys reach the menu first and the
  // ones it does not take go on there. Nothing drawn from the focus then
  // renders again for the menu's first frame.
  void open(Origin origin, std::vector<ui::ContextMenuItem> entries, Cx& cx);
  void close(Cx& cx);
  bool is_open() const { return menu_.has_value(); }
  const std::optional<Menu>& menu() const { return menu_; }
  // Kept after the menu closes; none before the first menu.
  const std::optional<Origin>& last_origin() const { return last_; }
  void step(bool forward, Cx& cx);
  // A key while the menu is open: true when the menu took it.
  bool key(const ui::Keystroke& key, Cx& cx);

  ui::Element render(ui::Window& window, Cx& cx);

 private:
  void choose(std::size_t index, Cx& cx);
  void hover(std::size_t index, Cx& cx);
  void run_dismiss(Cx& cx);
  ui::Element row(std::size_t index, Cx& cx) const;
  // The box an item and a target share: id, label, size, highlight, and
  // the pointer's hover and click (or the faded look of a row that cannot
  // be chosen).
  ui::Element row_box(std::size_t index, std::string label, Cx& cx) const;
  ui::Element target_row(std::size_t index, Cx& cx) const;

  // The window showing the menu, while it is open.
  ui::Window* shown_window() const;

  ui::App& app_;
  // The window the menu was last drawn in: only compared with the open
  // windows, never reached through unless it is one of them.
  const ui::Window* drawn_in_ = nullptr;
  std::optional<Menu> menu_;
  std::optional<Origin> last_;
};

}  // namespace tarv::app::menus
