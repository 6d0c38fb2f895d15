#pragma once
// What travels with a session dragged from its pane bar or its sidebar row
// onto a pane: its run and the title the drag ghost shows.

#include <memory>
#include <string>

namespace tarv::app::panes {

struct DraggedSession {
  std::string launch;
  std::shared_ptr<const std::string> title;
};

}  // namespace tarv::app::panes
