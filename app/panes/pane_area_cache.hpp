#pragma once
// What the pane area keeps between frames besides its layouts: its cached
// view and the pending quiet notifications, the terminal views the visible
// panes held when last looked at, and the sessions' facts the panes read.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "panes/boards.hpp"
#include "tarv/ui/app.hpp"
#include "widgets/part_view.hpp"

namespace tarv::app::panes {

struct PaneAreaCache {
  std::optional<ui::Entity<widgets::PartView>> view;
  widgets::QuietCount quiet;
  bool uncached = false;
  std::vector<std::uint64_t> views_shown;
  // The sessions' facts the panes read, as of the list's change count: a
  // cache, which the window's const questions fill too.
  mutable std::shared_ptr<const SessionList> facts;
  mutable std::uint64_t facts_changes = 0;
};

}  // namespace tarv::app::panes
