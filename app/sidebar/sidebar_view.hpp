#pragma once
// The sidebar: its title strip, the projects area, the search well, the
// bar of the project in view and its session list with the worktree
// blocks, in one of three layouts (one list; projects and sessions side by
// side; projects stacked above sessions). It keeps no state: the window
// resolves the layout and sizes each frame and hands them in.

#include <functional>
#include <optional>
#include <string>

#include "sidebar/project_facts.hpp"
#include "sidebar/session_row.hpp"
#include "sidebar/sidebar_model.hpp"
#include "tarv/protocol/session_update.hpp"
#include "tarv/ui/handles.hpp"
#include "tarv/ui/variable_list.hpp"

namespace tarv::app::sidebar {

struct FrameActions {
  std::function<void(const std::string& launch_id)> select;
  std::function<void(const std::string& folder)> toggle_group;
  std::function<void(const std::string& folder)> show_more;
  // Shows or hides a group's folded rows.
  std::function<void(const std::string& folder)> toggle_folded;
  // Makes a folder the current project (a worktree header without sessions).
  std::function<void(const std::string& folder)> select_project;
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
  // The focus handle of a text row or a worktree header, by element id:
  // with one, the line is a tab stop that shows a border when reached by
  // the keyboard.
  std::function<std::optional<ui::FocusHandle>(const std::string& id)> line_focus;
  // A project row's click: browse it (without selecting) or make it
  // current; with the click count (1 from the keyboard).
  std::function<void(const std::string& folder, bool browse, int clicks)> project_click;
  std::function<void(const std::string& folder)> new_session_in;
  std::function<void()> new_session;
  std::function<void()> add_project;
  std::function<void()> open_palette;
  std::function<void()> toggle_layout;
  std::function<void(ui::Point at, ui::Window& window)> layout_menu;
  // A press on the projects column's or the projects area's handle.
  std::function<void(const ui::MouseDownEvent& e, ui::Window& w)> projects_handle;
  // The button titles with their keys, and the search well's key cap.
  std::string new_session_title = "新建会话";
  std::string add_project_title = "添加项目文件夹";
  std::string layout_title;
  std::string quick_access_hint;
  // Reordering projects by drag: the record of the drop the pointer would
  // make, a move over a project row (its id, the pointer, its bounds) and
  // a drop on one (the dragged and the target id).
  std::optional<std::string> dragging_project;
  std::optional<std::string> project_drop_target;
  bool project_drop_after = false;
  std::function<void(const std::string& id, ui::Point at, ui::Bounds row,
                     const std::string& dragged)>
      project_drag_move;
  std::function<void(const std::string& dragged, const std::string& target)> project_drop;
  // A worktree header's menu at a window point.
  std::function<void(const std::string& path, ui::Point at, ui::Window& window)> worktree_menu;
  // The purpose input of a new worktree, drawn under that project's rows.
  std::optional<std::string> purpose_for;
  std::function<ui::Element()> purpose_field;
  // A press outside the purpose's box: it closes without building anything.
  std::function<void()> close_purpose;
  // The scroll positions of the session list and the projects list, and
  // the lists built only near their viewports (scrolled by those handles).
  const ui::ScrollHandle* session_scroll = nullptr;
  const ui::ScrollHandle* projects_scroll = nullptr;
  std::optional<ui::ListState> session_list;
  std::optional<ui::ListState> projects_list;
  // The service's session counts per folder.
  const protocol::FolderSessionCounts* counts = nullptr;
  // The project rows' facts kept between renders, and the digest of the
  // projects, worktrees and counts they are kept by (see `ProjectFactsCache`).
  ProjectFactsCache* project_facts = nullptr;
  std::uint64_t catalogue = 0;
  // The column's width.
  float width = 256;
};

// The layout and sizes the window resolved for this frame.
struct Frame {
  Layout layout = Layout::SingleList;
  // One list and stacked: the sidebar width; side by side: the columns.
  float width = 256;
  float projects_width = 160;
  float thread_width = 228;
  // Stacked: the projects area's wanted height, and the window's height.
  float projects_height = 240;
  float window_height = 700;
  // The stored layout choice: 0 automatic, 1 side by side, 2 stacked.
  std::uint8_t mode = 0;
  // The projects column's or area's handle is being dragged.
  bool handle_dragged = false;
  friend bool operator==(const Frame&, const Frame&) = default;
};

// What the session list says while there is no project at all.
inline constexpr std::string_view no_project_text =
    "还没有项目。添加一个项目文件夹后即可在其中启动 Agent。";
inline constexpr std::string_view purpose_caption =
    "新建工作副本：这个副本用来做什么？回车创建，Esc 取消";

// The space above the first project row (the session list has none).
inline constexpr float projects_list_inset = 2;

// The stacked projects area's height for a wanted height in a window.
float stacked_projects_height(float wanted, float window_height);
// The search well's text: shorter in a session column under 236 px.
std::string_view search_well_text(bool compact);
// The layout button's tooltip for the title, the stored mode and whether
// the layout came out side by side.
std::string layout_tooltip(std::string_view title, std::uint8_t mode, bool side_by_side);

// Element ids: "sidebar", "workspace-<folder>" per project row,
// "session-<launch id>" per row, "worktree-<path>" per worktree header
// (hover group "worktree-hover-<path>", buttons "new-in-worktree-<path>"
// and "worktree-more-<path>"), "group-more-<folder>" and
// "worktree-more-rows-<path>" for hidden rows, "group-load-more-<folder>"
// and "worktree-load-more-<path>" for the row that loads older sessions,
// "group-folded-<folder>" for the folded rows' toggle. The session list and
// the projects list build only the lines near their viewports.
ui::Element sidebar_frame(const Inputs& in, const State& st, const RowContext& row,
                          const FrameActions& actions, const Frame& frame);

}  // namespace tarv::app::sidebar
