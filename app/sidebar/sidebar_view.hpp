#pragma once
// The sidebar column as the main road draws it: one block per project
// group with its capped rows and a count of the hidden ones. This is the
// plain frame; the full sidebar (projects and sessions columns, worktree
// blocks, folded rows, drag and drop, menus) is built on the same model.

#include <functional>
#include <optional>
#include <string>

#include "sidebar/session_row.hpp"
#include "sidebar/sidebar_model.hpp"
#include "tarv/ui/handles.hpp"

namespace tarv::app::sidebar {

struct FrameActions {
  std::function<void(const std::string& launch_id)> select;
  std::function<void(const std::string& folder)> toggle_group;
  std::function<void(const std::string& folder)> show_more;
  // Older sessions of a folder that are still only on the service: how
  // many, whether a page is on its way, and asking for the next page.
  std::function<std::uint64_t(const std::string& folder)> unloaded;
  std::function<bool(const std::string& folder)> loading;
  std::function<void(const std::string& folder)> load_more;
  // The pointer moved over the session list (it holds the order still).
  std::function<void()> engage;
  // While a project is renamed: its folder, and the rename input drawn in
  // place of its name.
  std::optional<std::string> renaming_project;
  std::function<ui::Element()> rename_field;
  // A project row's menu at a window point: a right click, or the menu
  // key while the row has the keyboard focus (its focus handle, when the
  // window gives one, makes the row a tab stop).
  std::function<void(const std::string& folder, ui::Point at, ui::Window& window)> project_menu;
  std::function<std::optional<ui::FocusHandle>(const std::string& folder)> project_focus;
  // The column's width.
  float width = 256;
};

// Element ids: "sidebar", "project-<index>" per group header,
// "session-<launch id>" per row, "more-<index>" for hidden rows,
// "group-load-more-<folder>" for the row that loads older sessions.
ui::Element sidebar_frame(const Inputs& in, const State& st, const RowContext& row,
                          const FrameActions& actions);

}  // namespace tarv::app::sidebar
