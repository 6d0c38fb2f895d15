#pragma once
// The pane area's element tree: the current layout's split tree with a
// draggable 8-pixel gap between every two children, one card per pane, or
// the selected run alone when its project has no board. It keeps no state:
// it reads the pane state and hands every gesture to the window through
// `SplitViewActions`. What a card shows inside (its bar and terminal, or an
// empty state) comes from the window too.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "panes/boards.hpp"
#include "panes/dragged_session.hpp"
#include "panes/drop_zone.hpp"
#include "panes/gap_drag.hpp"
#include "panes/layout.hpp"
#include "tarv/ui/color.hpp"
#include "tarv/ui/element.hpp"
#include "tarv/ui/geometry.hpp"

namespace tarv::app::panes {

// The theme slots the pane area paints with.
struct PaneColors {
  ui::Rgba accent;
  ui::Rgba bg_window;
  ui::Rgba border_pane;
  ui::Rgba border_pane_selected;
  ui::Rgba border_pane_focused;
};

// What a pane card holds, made by the window: the pane bar (none when the
// session is unknown) and the content (the live terminal view, the
// starting text or the empty state), and whether its terminal holds the
// keyboard focus.
struct PaneCardParts {
  std::optional<ui::Element> bar;
  ui::Element content;
  bool terminal_focused = false;
};

struct SplitViewActions {
  std::function<PaneCardParts(const std::string& launch, bool with_bar)> card;
  // A left press on a gap, with its click count, in the window pressed.
  std::function<void(const BoardKey&, const SplitPath&, int clicks, ui::Window&)> gap_press;
  // A left press on a card.
  std::function<void(const std::string& launch)> card_press;
  // Where the pane area was laid out, in window pixels.
  std::function<void(ui::Bounds)> laid_out;
  // The page shown while the wall is open but empty.
  std::function<ui::Element()> empty_wall;
  // A dragged session moves over a card (its bounds) / is dropped on it.
  std::function<void(const std::string& dragged, const std::string& card, ui::Bounds, ui::Point,
                     ui::Window&)>
      drag_move;
  std::function<void(const std::string& dragged, const std::string& card, ui::Point)> drop;
  // A dragged session's drag moved (still dragging, pointer in the window
  // or not) or ended, dropped or not, anywhere.
  std::function<void(bool dragging, bool pointer_in_window)> drag_settle;
};

struct SplitViewInput {
  const Boards* boards = nullptr;
  std::optional<std::string> selection;
  const SessionFacts* selected = nullptr;
  std::optional<std::string> flash;
  const std::optional<SplitDrag>* drag = nullptr;
  std::optional<DropHint> drop_hint;
  bool sidebar_left = true;
  bool right_panel_shown = false;
  PaneColors colors;
  std::uint8_t scheme = 1;  // the cards' shadows: 0 light, else dark
};

// The translucent overlay showing where a drop lands on a pane.
ui::Element drop_hint(Zone zone, ui::Rgba accent);

// "split-gap-" and the path, one '0' or '1' per step.
std::string gap_id(const SplitPath& path);

ui::Element pane_area(const SplitViewInput& in, const SplitViewActions& act);

}  // namespace tarv::app::panes
