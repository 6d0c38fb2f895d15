// The turn time the pane header and the activity board show: read from the
// window's turn log on its monotonic clock.
#include "root/desktop.hpp"

namespace tarv::app {

std::optional<std::string> Desktop::turn_time(const protocol::Session& s) const {
  return turns_.turn_time(s, app_.clock().now_ms());
}

}  // namespace tarv::app
