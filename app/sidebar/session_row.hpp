#pragma once
// The 32-pixel line that stands for one session in the sidebar: launcher
// mark, title, pinned mark, relative time, status dot; clicking selects.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "tarv/client/launcher.hpp"
#include "tarv/display/sidebar_projection.hpp"
#include "tarv/ui/element.hpp"

namespace tarv::app::sidebar {

struct RowContext {
  std::uint8_t scheme = 1;
  std::int64_t now_ms = 0;
  bool synced = false;
  std::optional<std::string> selected_launch;
  std::span<const api::Launcher> launchers;
  std::function<void(const std::string& launch_id)> on_select;
  // Makes the row a drag source (the pane area takes the session).
  std::function<ui::Element(ui::Element row, const protocol::Session& s)> draggable;
};

// The row's element id: "session-" and the launch id.
std::string row_id(std::string_view launch_id);
// "{title}，{status label}，{process state}".
std::string row_label(const protocol::Session& s, std::span<const api::Launcher> launchers,
                      bool synced);

ui::Element session_row(const protocol::Session& s, const RowContext& cx);

}  // namespace tarv::app::sidebar
