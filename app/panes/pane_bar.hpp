#pragma once
// The thin bar above each pane of a split layout: the run's title with its
// agent's glyph, the project on the wall, a restore button for an ended
// run, the actions shown while the pointer is over the bar, and the status
// dot. It is also the handle by which a pane is dragged onto another.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "icons/icons.hpp"
#include "panes/dragged_session.hpp"
#include "tarv/ui/color.hpp"
#include "tarv/ui/element.hpp"

namespace tarv::app::panes {

// The session fields the bar reads.
struct BarSession {
  std::string launch_id;
  std::string title;
  bool ended = false;  // phase exited or stopped
  std::string launcher_id;
  std::string title_source;
  std::optional<std::string> user_title;
  std::optional<std::string> provider_id;
  bool can_resume = false;
};

struct LauncherTitle {
  std::string id;
  std::string title;
};

// The launcher's title for a run named after its launcher and never
// renamed; the session's own title otherwise.
std::string bar_title(const BarSession& s, const std::vector<LauncherTitle>& launchers);

// "重新运行", "恢复会话" or "恢复方式…".
std::string restore_label(const BarSession& s);

struct PaneBarColors {
  ui::Rgba fg_primary;
  ui::Rgba fg_secondary;
  ui::Rgba fg_muted;
  ui::Rgba fg_faint;
  ui::Rgba accent;
  ui::Rgba border_bar;
};

struct PaneBarInput {
  BarSession session;
  std::string title;  // from bar_title
  bool selected = false;
  bool on_wall = false;
  bool zoomed = false;
  bool multi = false;
  std::string project;  // the project's display name, on the wall
  // The zoom button's label with its shortcut hint (keymap titled).
  std::string zoom_label;
  PaneBarColors colors;
};

// What the window puts into the bar and does for its controls.
struct PaneBarParts {
  std::function<ui::Element(const std::string& launcher_id, ui::Rgba color)> launcher_glyph;
  std::function<ui::Element(const std::string& id, icons::Icon icon, const std::string& label,
                            std::function<void(const ui::ClickEvent&, ui::Window&)> click)>
      icon_button;
  // The status dot, or nothing for an idle or muted run.
  std::function<std::optional<ui::Element>()> status_dot;
  std::function<ui::DragPreview(const DraggedSession&)> ghost;
  std::function<void()> toggle_zoom;
  std::function<void()> restore;
  std::function<void()> open_in_project;
  std::function<void()> zoom_button;
  // The session menu, from the more button's click (by mouse or key).
  std::function<void(const ui::ClickEvent&, ui::Window&)> more;
  std::function<void()> close;
};

ui::Element pane_bar(const PaneBarInput& in, const PaneBarParts& parts);

}  // namespace tarv::app::panes
