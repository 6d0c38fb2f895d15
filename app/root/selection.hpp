#pragma once
// Which run the window selects on its own: after a snapshot with nothing
// selected, the running session of the current folder, else any of its
// sessions that is not archived.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarv/display/sidebar_projection.hpp"

namespace tarv::app::selection {

std::optional<std::string> restore_target(std::span<const protocol::Session> sessions,
                                          std::string_view cwd);
const protocol::Session* find_launch(std::span<const protocol::Session> sessions,
                                     std::string_view launch_id);

}  // namespace tarv::app::selection
