#pragma once
// The page shown while the multi-project wall is open but holds no pane:
// what it offers (tile the active runs, put in the current run, pick from
// the activity board, go back) and the drop of a dragged session onto it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "panes/boards.hpp"
#include "panes/dragged_session.hpp"
#include "tarv/ui/color.hpp"
#include "tarv/ui/element.hpp"

namespace tarv::app::panes {

// Which buttons the page offers.
struct EmptyWallOffer {
  // The run the page may put in: wall_return, else the selection, when live.
  std::optional<std::string> current;
  // Tiling is offered when it would show two or more runs, or one that is
  // not the current run; `candidates` is how many it would show.
  bool tile = false;
  std::size_t candidates = 0;
  bool operator==(const EmptyWallOffer&) const = default;
};

EmptyWallOffer empty_wall_offer(const Boards& boards, const std::optional<std::string>& selection,
                                const SessionList& sessions,
                                const std::vector<std::string>& candidates);

struct EmptyWallColors {
  ui::Rgba accent;
  ui::Rgba bg_window;
  ui::Rgba bg_sidebar;
  ui::Rgba border_pane;
  ui::Rgba border_strong;
  ui::Rgba fg_secondary;
  ui::Rgba fg_muted;
};

struct EmptyWallInput {
  EmptyWallOffer offer;
  bool returns = false;  // wall_return is set
  bool drop_mark = false;
  // The key hint of the wall shortcut; empty when none is bound.
  std::string wall_key;
  EmptyWallColors colors;
  std::uint8_t scheme = 1;  // the card's shadows: 0 light, else dark
};

struct EmptyWallActions {
  // A button: id, label, primary, what it does.
  std::function<ui::Element(const std::string& id, const std::string& label, bool primary,
                            std::function<void()> click)>
      button;
  std::function<ui::Element(const std::string& keys)> key_cap;
  std::function<ui::Element(ui::Rgba color)> wall_icon;
  std::function<void()> tile;
  std::function<void()> add_current;
  std::function<void()> activity;
  std::function<void()> leave;
  // A dragged session moves over the page / is dropped on it.
  std::function<void()> drag_over;
  std::function<void(const std::string& launch)> drop;
};

ui::Element empty_wall_page(const EmptyWallInput& in, const EmptyWallActions& act);

}  // namespace tarv::app::panes
