// The turn time the pane header and the activity board show: read from the
// window's turn log on its monotonic clock.
#include "root/desktop.hpp"

namespace tarv::app {

std::optional<std::string> Desktop::turn_time(const protocol::Session& s) const {
  return turn_log::turn_time(turn_log_.timing(s.launch_id), s, app_.clock().now_ms());
}

}  // namespace tarv::app
