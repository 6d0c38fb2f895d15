#pragma once
// The activity board as drawn in place of the sidebar: header with the
// next-pending button, title, search well, status pills and project chips,
// then the sections needing the user, working, unread, and the folded read
// and idle sections, each card a session. Rebuilt every frame from the
// board and one triage projection; it keeps no state of its own.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "activity/board.hpp"
#include "icons/icons.hpp"
#include "tarv/client/launcher.hpp"
#include "tarv/ui/element.hpp"
#include "tarv/ui/variable_list.hpp"

namespace tarv::app::activity {

// The board's search input says what it searches.
inline constexpr std::string_view search_placeholder = "搜索会话、项目或上下文…";

struct PanelContext {
  std::uint8_t scheme = 1;
  std::int64_t now_ms = 0;
  bool synced = false;
  std::optional<std::string> selected_launch;
  std::span<const api::Launcher> launchers;
  std::span<const protocol::Workspace> workspaces;
  float width = 260;
  // The board's list (its scroll and measured heights), kept by the window.
  std::optional<ui::ListState> list;
  // How long a run's current or last turn took, when known.
  std::function<std::optional<std::string>(const Session&)> turn_time;
  // The launchers' marks drawn in the cards' meta lines.
  const icons::Marks* marks = nullptr;
  // Whether the selected session is what the window shows: not while the
  // settings or archived page covers it, nor on a wall without a layout.
  bool selection_shown = true;
  // Whether a launch is a pane of the multi-project wall.
  std::function<bool(const std::string& launch)> in_wall;
};

struct PanelActions {
  std::function<void(const std::string& launch)> select;
  std::function<void(const std::string& launch)> mark_read;
  std::function<void(const std::vector<std::string>& launches)> mark_all_read;
  std::function<void(StatusFilter)> set_status;
  std::function<void(std::optional<std::string> project)> set_project;
  std::function<void()> clear_search;
  std::function<void()> reset_filters;
  std::function<void()> flush_frozen;
  std::function<void()> toggle_read;
  std::function<void()> toggle_idle;
  std::function<void()> next_urgent;
  // Makes a card a drag source (the pane area takes the session).
  std::function<ui::Element(ui::Element card, const Session& s)> draggable;
  // Lays the given sessions out on the multi-project wall.
  std::function<void(const std::vector<std::string>& launches)> open_wall;
  // Adds a session to the wall, or takes it off (`in_wall`).
  std::function<void(const std::string& launch, bool in_wall)> toggle_wall;
  // The session's row menu at a window point.
  std::function<void(const std::string& launch, ui::Point at, ui::Window& window)> menu;
};

// Most panes the wall button lays out at once.
inline constexpr std::size_t wall_button_limit = 6;

// The wall button's accessible label and tooltip for `n` sessions to lay out.
std::string wall_button_label(std::size_t n);
std::string wall_button_tooltip(std::size_t n);
// The accessible label and tooltip of a card's wall button.
std::string card_wall_label(bool in_wall);
std::string card_wall_tooltip(bool in_wall);

// Element ids: "activity-sidebar", "activity-sidebar-title" (moves the
// window), "activity-vezu-urgent", "activity-open-wall", "activity-search-clear",
// "activity-status-{all,attention,working,unread}", "activity-filter-all",
// "activity-filter-<n>", "activity-sec-{attention,working,unread}",
// "activity-toggle-{read,idle}", "activity-mark-all-read",
// "activity-flush-frozen", "activity-reset-filters", "activity-card-<launch>",
// "activity-read-<launch>", "activity-wall-<launch>", "activity-glyph-<launch>",
// "activity-in-wall-<launch>".
ui::Element activity_panel(const TriageProjection& projection, const Board& board,
                           const PanelContext& cx, const PanelActions& actions, ui::Element search);

// The unread section's displayed count: its unread entries, seen ones not
// counted.
unsigned unread_shown(const TriageProjection& projection, bool synced);

}  // namespace tarv::app::activity
