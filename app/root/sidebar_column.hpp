#pragma once
// What the root keeps of the sidebar column between frames: its layout
// mode, the drags over its rows, its scroll positions and line lists, its
// cached view, its width and the edge drag.
// Plain state: the root's frame code reads and writes it.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "panes/boards.hpp"
#include "panes/side_panels.hpp"
#include "sidebar/list_summary.hpp"
#include "sidebar/reorder.hpp"
#include "sidebar/sidebar_entity.hpp"
#include "sidebar/sidebar_model.hpp"
#include "sidebar/sidebar_view.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/variable_list.hpp"
#include "widgets/part_view.hpp"

namespace tarv::app {

struct SidebarColumn {
  sidebar::Layout layout = sidebar::Layout::SingleList;
  std::optional<sidebar::SessionDrop> session_drop;
  std::optional<sidebar::ProjectDrop> project_drop;
  ui::ScrollHandle session_scroll;
  ui::ScrollHandle projects_scroll;
  // The session list and the projects list build only the lines near
  // their viewports; they scroll by the handles above.
  ui::ListState session_lines{32, session_scroll};
  ui::ListState project_lines{31, projects_scroll};
  ui::ListState activity_lines{50};
  // The sidebar (or the activity board in its place) as its own cached
  // view, and how many of the root's pending notifications concern
  // neither (the palette's keystrokes and results).
  std::optional<ui::Entity<sidebar::SidebarView>> view;
  widgets::QuietCount quiet;
  bool uncached = false;
  sidebar::Frame frame;
  // The service's "sidebar_width" preference, and the edge drag under way.
  float width = 256;
  // The sidebar opened as an overlay over a window too narrow for its column.
  bool narrow = false;
  std::optional<panes::PaneDrag> drag;
  bool width_sending = false;
  std::optional<float> width_pending;
  // What every frame reads of the whole session list, and its sessions by
  // folder: caches, which the window's const questions fill too.
  mutable sidebar::ListSummaryCache summary;
  mutable sidebar::FolderIndexCache folders;
};

}  // namespace tarv::app
