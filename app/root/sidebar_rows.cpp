// The sidebar's session rows as drawn, which the rows' picks and the jump
// keys act on.
#include "root/desktop.hpp"
#include "sidebar/navigation.hpp"

namespace tarv::app {

// The drawn rows, top to bottom: a range never reaches a row the user
// cannot see (a collapsed group's, one past a cap).
std::vector<std::string> Desktop::drawn_rows() const {
  std::vector<std::string> out;
  for (const auto* s : sidebar::jump_order(sidebar_inputs(), sidebar_, status::now_ms()))
    out.push_back(s->launch_id);
  return out;
}

}  // namespace tarv::app
