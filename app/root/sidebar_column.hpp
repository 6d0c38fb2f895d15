#pragma once
// What the root keeps of the pane area between frames: its cached view and
// the terminal views it showed. Plain state: the root's frame code reads
// and writes it.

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

// The pane area's cached view and its pending quiet notifications, as the
// sidebar's; the terminal views the visible panes held when last looked at.
struct PaneAreaCache {
  std::optional<ui::Entity<widgets::PartView>> view;
  widgets::QuietCount quiet;
  bool uncached = false;
  std::vector<std::uint64_t> views_shown;
  // The sessions' facts the panes read, as of the list's change count: a
  // cache, which the window's const questions fill too.
  mutable std::shared_ptr<const panes::SessionList> facts;
  mutable std::uint64_t facts_changes = 0;
};

}  // namespace tarv::app
