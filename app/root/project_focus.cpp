// The focus handles that make project rows keyboard stops, one per folder.
#include "root/desktop.hpp"

namespace tarv::app {

ui::FocusHandle Desktop::project_focus(const std::string& folder) {
  auto [it, added] = project_focus_.try_emplace(folder);
  if (added) it->second = app_.focus_handle();
  return it->second;
}

}  // namespace tarv::app
