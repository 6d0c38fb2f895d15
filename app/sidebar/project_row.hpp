#pragma once
// The 30-pixel line that stands for one project in the projects area: its
// folder icon, name (or the rename input), session count and most urgent
// status dot; on hover a new-session and a menu button in place of the
// count and dot. A click selects the project, or only browses it with the
// alt modifier held; the right button opens the project's menu.

#include <cstdint>
#include <optional>
#include <string>

#include "sidebar/session_row.hpp"
#include "sidebar/sidebar_view.hpp"

namespace tarv::app::sidebar {

struct ProjectRowFacts {
  std::string folder;
  std::string name;
  // The registered project's id; a folder without one is not reordered.
  std::optional<std::string> id;
  // Shown in the session area; holding the selected session.
  bool in_view = false;
  bool holds_selection = false;
  std::uint64_t count = 0;
  std::optional<protocol::Tone> tone;
};

// "workspace-" and the folder.
std::string project_row_id(std::string_view folder);
// "{name}，{count} 个会话".
std::string project_row_label(const ProjectRowFacts& facts);

ui::Element project_row(const ProjectRowFacts& facts, const RowContext& row,
                        const FrameActions& actions);

}  // namespace tarv::app::sidebar
