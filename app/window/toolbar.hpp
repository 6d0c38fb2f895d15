#pragma once
// The tool rail at the left edge of the window: the drag area and the
// buttons that switch what the window shows (sessions, activity, the
// wall, search, files, changes, archived sessions, settings). Each shows
// whether its view is on screen and titles itself with its shortcut as
// the key map has it now.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "keymap/overrides.hpp"
#include "tarv/ui/element.hpp"
#include "window/status_bar.hpp"

namespace tarv::app::window {

struct ToolbarInputs {
  bool settings_shown = false;
  bool archived_shown = false;
  bool activity_shown = false;  // the sidebar shows the activity board
  bool sidebar_shown = false;   // inline, or the narrow overlay while narrow
  bool general_palette_open = false;
  bool wall_open = false;
  std::optional<std::size_t> wall_panes;        // a wall layout exists: its pane count
  HiddenPanel right_panel = HiddenPanel::None;  // the current project's chosen panel
  unsigned needing = 0;
  // The changes panel's title for the current project, and its count.
  std::string changes_title = "查看本轮改动";
  unsigned changes_count = 0;
  // Whether a dragged session may be dropped on the wall button now (no
  // menu or palette over the window).
  bool wall_takes_drops = true;
};

struct ToolbarActions {
  std::function<void()> sessions;
  std::function<void()> activity;
  std::function<void()> wall;
  std::function<void(const std::string& launch)> wall_drop;
  std::function<void()> search;
  std::function<void()> files;
  std::function<void()> changes;
  std::function<void()> archived;
  std::function<void()> settings;
};

// The derived flags the buttons show.
bool covers_panes(const ToolbarInputs& in);
bool sessions_active(const ToolbarInputs& in);
bool activity_active(const ToolbarInputs& in);
std::string sessions_title(const ToolbarInputs& in, const keymap::Overrides& keys);
std::string wall_title(const ToolbarInputs& in, const keymap::Overrides& keys);

// Element ids: "toolbar", "toolbar-title", "tool-sessions",
// "tool-activity", "tool-wall", "tool-search", "tool-files",
// "tool-changes", "tool-archived", "tool-settings"; badges
// "tool-activity-badge", "tool-wall-badge", "tool-changes-badge".
ui::Element toolbar(const ToolbarInputs& in, const keymap::Overrides& keys, std::uint8_t scheme,
                    const ToolbarActions& actions);

// Everything `toolbar` draws from, as one text: the window keeps the rail
// drawn while it stays (`kept_toolbar`), since the root renders again for
// every delta of the session list and the rail rarely shows one.
std::string toolbar_inputs(const ToolbarInputs& in, const keymap::Overrides& keys,
                           std::uint8_t scheme);
// The rail kept between renders by `toolbar_inputs` (its actions are
// taken as they were when it was drawn: they must read the window when
// they run, not what it showed).
ui::Element kept_toolbar(const ToolbarInputs& in, const keymap::Overrides& keys,
                         std::uint8_t scheme, ToolbarActions actions);

}  // namespace tarv::app::window
