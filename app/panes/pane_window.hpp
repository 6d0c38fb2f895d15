#pragma once
// What the pane operations need of the window they run in: the selection
// and sessions it knows, its pages and notice line, and the effects the
// operations ask of it. The desktop's root entity implements this; the
// operations stay free of the UI layer and are tested with a fake.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panes/boards.hpp"
#include "tarv/json/value.hpp"

namespace tarv::app::panes {

// The pane area's last laid-out bounds, in window pixels.
struct AreaBounds {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

class PaneWindow {
 public:
  virtual ~PaneWindow() = default;

  // ---- what the operations read ----
  [[nodiscard]] virtual std::optional<std::string> selection() const = 0;
  // The selected session: from the synced list, the archived list or the
  // session being opened.
  [[nodiscard]] virtual const SessionFacts* selected_session() const = 0;
  // The synced session list.
  [[nodiscard]] virtual const SessionList& sessions() const = 0;
  [[nodiscard]] virtual bool settings_shown() const = 0;
  [[nodiscard]] virtual bool archived_shown() const = 0;
  [[nodiscard]] virtual AreaBounds pane_area() const = 0;
  [[nodiscard]] virtual std::string notice() const = 0;
  // The label with the shortcut's key hint in full-width brackets, or the
  // label alone when the shortcut has no key.
  [[nodiscard]] virtual std::string titled(std::string_view label,
                                           std::string_view shortcut) const = 0;
  // The launch ids of a project's sessions in the sidebar's order.
  [[nodiscard]] virtual std::vector<std::string> group_sessions(std::string_view cwd) const = 0;
  // The window's monotonic clock, in milliseconds.
  [[nodiscard]] virtual std::int64_t now_ms() const = 0;

  // ---- what the operations ask of the window ----
  // Makes the run the selection (its project becomes current).
  virtual void select_launch(const std::string& launch) = 0;
  // Clears the selection, keeping `cwd` as the current project.
  virtual void clear_selection_in(const std::string& cwd) = 0;
  virtual void set_notice(std::string text) = 0;
  // Closes the settings page and the archived list.
  virtual void close_pages() = 0;
  virtual void close_sidebar_overlay() = 0;
  // Asks the next render to give the keyboard to the selected terminal.
  virtual void set_focus_request(bool on) = 0;
  virtual void restore_focus() = 0;
  virtual void toggle_terminal_wide() = 0;
  // Opens the palette to choose an agent to start in `folder`.
  virtual void open_agent_palette(const std::string& folder) = 0;
  // Releases the run's live terminal view.
  virtual void drop_view(const std::string& launch) = 0;
  // Forgets right panels of runs no longer shown; true when any went.
  virtual bool prune_right_panels() = 0;
  virtual void save_view() = 0;
  virtual void repaint() = 0;
  // One performance-log line (written only while logging is on).
  virtual void perf_log(std::string_view event, const json::Value& fields) = 0;
  // Calls back `PaneState::expire_flash` after `ms`, replacing an earlier
  // flash timer.
  virtual void start_flash_timer(std::int64_t ms) = 0;
};

}  // namespace tarv::app::panes
