/*
 * Maps a command to the matching pane operation and reports whether it was a pane command at all,
 * so a caller can handle the others elsewhere.
 */
#include "panes/pane_commands.hpp"

#include <type_traits>
#include <variant>

namespace tarv::app::panes {

namespace {

Axis axis(bool down) { return down ? Axis::Column : Axis::Row; }

}  // namespace

bool run_command(PaneState& panes, PaneWindow& w, const commands::Command& command) {
  return std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        // Resolved at compile time per command type, so each branch may read fields that only its
        // own type has.
        if constexpr (std::is_same_v<C, commands::SplitNew>) {
          panes.split_new(w, axis(c.down));
        } else if constexpr (std::is_same_v<C, commands::SplitWith>) {
          panes.split_with(w, c.launch, axis(c.down));
        } else if constexpr (std::is_same_v<C, commands::ClosePane>) {
          // An empty launch names no pane and leaves the choice to close_action, whose result is
          // dropped.
          if (!c.launch.empty())
            panes.close_pane(w, c.launch);
          else
            (void)panes.close_action(w);
        } else if constexpr (std::is_same_v<C, commands::ZoomPane>) {
          panes.toggle_zoom(w);
        } else if constexpr (std::is_same_v<C, commands::FocusPane>) {
          // Converts by number: both enums must keep the same order, or focus moves the wrong way.
          panes.move_focus(w, static_cast<Direction>(c.direction));
        } else if constexpr (std::is_same_v<C, commands::ToggleWall>) {
          panes.toggle_wall(w);
        } else if constexpr (std::is_same_v<C, commands::WallAdd>) {
          panes.wall_add(w, c.launch);
        } else if constexpr (std::is_same_v<C, commands::WallRemove>) {
          panes.wall_remove(w, c.launch);
        } else {
          return false;
        }
        return true;
      },
      command);
}

}  // namespace tarv::app::panes
