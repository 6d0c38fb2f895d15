#pragma once
// The strip above the pane area that names what the window shows and
// offers the commands belonging to it. One scene is drawn, first match
// wins: the settings page's bar, the archived page's bar, the bar of a
// wall that is open but empty, the selected session's bar (project,
// title, status and its buttons), or the project bar. Its empty parts move
// the window. Stateless: rebuilt each frame from what the root hands it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "keymap/overrides.hpp"
#include "tarv/client/launcher.hpp"
#include "tarv/display/sidebar_projection.hpp"
#include "tarv/protocol/workspace.hpp"
#include "tarv/ui/element.hpp"

namespace tarv::app::window {

enum class HeaderScene : std::uint8_t { Settings, Archived, EmptyWall, Session, Project };

// What the session bar shows of the selected session, already worded.
struct HeaderSession {
  std::string launch_id;
  std::string project;  // the display name of its folder
  std::string title;
  protocol::Tone tone = protocol::Tone::Idle;
  std::string status_label;
  std::optional<std::string> current_tool;  // while submitted or running
  std::optional<std::string> turn_time;
  std::optional<std::string> guidance;  // the status group's tooltip
  bool offer_reminders = false;         // synced, an agent, reminders off
  bool needs_you = false;
  std::optional<std::string> restore_label;  // exited or stopped
  bool takes_images = false;                 // starting or running
};

struct HeaderInputs {
  bool settings_shown = false;
  bool archived_shown = false;
  bool wall_open = false;
  std::optional<std::size_t> wall_panes;  // a wall layout exists: its pane count
  bool terminal_wide = false;
  bool renaming = false;  // the selected session's title is being edited
  std::optional<HeaderSession> session;
  // A zoomed layout: the focused pane's place (from 1) and the pane count.
  std::optional<std::pair<std::size_t, std::size_t>> zoom;
  // The current folder's name when it counts as a project, else empty.
  std::string project_name;
  bool extra_left = false;  // the sidebar is not beside the panes
};

struct HeaderActions {
  std::function<void()> close_page;
  std::function<void()> leave_wall;
  std::function<void()> rename;
  std::function<ui::Element()> rename_field;
  std::function<void()> open_reminders;
  std::function<void()> acknowledge;
  std::function<void()> restore;
  std::function<void()> zoom;
  std::function<void()> insert_images;
  std::function<void()> toggle_wide;
  std::function<void()> split_right;
  std::function<void(ui::Window&, ui::Point)> session_menu;
  // A left press on the header's empty parts (they move the window).
  std::function<void(const ui::MouseDownEvent&, ui::Window&)> title_press;
};

// What the header shows of the selected session `s`: its project and
// title as the sidebar names them, its status with its guidance, its tool
// while it works, the turn time given, and which of its buttons apply.
HeaderSession header_session(const protocol::Session& s,
                             std::span<const protocol::Workspace> workspaces,
                             std::span<const protocol::Worktree> worktrees,
                             std::span<const api::Launcher> launchers, bool synced,
                             std::optional<std::string> turn_time);

HeaderScene header_scene(const HeaderInputs& in);
// "{}/{} · 显示全部" of a zoomed layout.
std::string zoom_restore_label(std::size_t position, std::size_t panes);

// Element ids: "scene-header"; "scene-title", "scene-close"; "wall-empty-title",
// "wall-empty-close"; "title-drag"; "rename-title", "session-status",
// "status-settings", "acknowledge", "restore-current", "zoom-restore",
// "header-insert-images", "terminal-wide-toggle", "split-right", "session-more".
ui::Element scene_header(const HeaderInputs& in, const keymap::Overrides& keys, std::uint8_t scheme,
                         const HeaderActions& actions);

// Everything `scene_header` draws from, as one text; none while the title
// is renamed (its input is live and is drawn every time).
std::optional<std::string> header_inputs(const HeaderInputs& in, const keymap::Overrides& keys,
                                         std::uint8_t scheme);
// The strip kept between renders by `header_inputs`: the root renders
// again for every delta of the session list, which the strip shows only
// when it touches the selected session (its actions are taken as they
// were when it was drawn: they must read the window when they run).
ui::Element kept_scene_header(const HeaderInputs& in, const keymap::Overrides& keys,
                              std::uint8_t scheme, HeaderActions actions);

}  // namespace tarv::app::window
