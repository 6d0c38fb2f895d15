// What the sidebar's controls do on the window: its rows, project rows,
// buttons, search well, layout menu and handles, each through a weak
// handle of the window.
#include "commands/sidebar_layout_menu.hpp"
#include "keymap/key_map.hpp"
#include "root/desktop.hpp"
#include "sidebar/sidebar_view.hpp"

namespace tarv::app {

// Builds the full set of sidebar actions afresh for a render, mixing values read now (titles,
// counts, width, scroll state) with callbacks that run later on a press. Many callbacks go through
// `run`, which turns a press into a command for run_command, while menus, project clicks and
// handle presses call the window directly. The row context must already carry its on_select,
// because it is reused here as the frame's own select. add_reorder_actions adds the project drag
// entries, and line_focus hands out the focus handles that the line entries ask for.
sidebar::FrameActions Desktop::sidebar_actions(ui::Window& window, const sidebar::RowContext& row,
                                               ui::Context<Desktop>& cx) {
  auto self = cx.weak_entity();
  // Takes the command by value, so each press has its own to move into run_command. Copies of this
  // lambda hold just the weak handle and don't keep the window alive.
  auto run = [self](commands::Command command) {
    self.update(
        [&](Desktop& d, ui::Context<Desktop>& cx) { d.run_command(std::move(command), cx); });
  };
  sidebar::FrameActions actions;
  actions.select = row.on_select;
  actions.toggle_group = [run](const std::string& folder) { run(commands::ToggleGroup{folder}); };
  actions.show_more = [run](const std::string& folder) { run(commands::ToggleMoreRows{folder}); };
  actions.toggle_folded = [run](const std::string& folder) {
    run(commands::ToggleFoldedRows{folder});
  };
  actions.select_project = [run](const std::string& folder) {
    run(commands::SelectProject{folder});
  };
  // These two return a value to whoever asks, and capture the window itself instead of the weak
  // handle, so they must not be called once it is gone.
  actions.unloaded = [this](const std::string& folder) { return folder_unloaded_count(folder); };
  actions.loading = [this](const std::string& folder) { return folder_loading(folder); };
  actions.load_more = [run](const std::string& folder) { run(commands::LoadMoreFolder{folder}); };
  if (rename_.project()) {
    // Pressing anywhere outside the project's name input keeps what it holds.
    actions.renaming_project = rename_.project();
    // Borrows this render's window and context by reference, so it is good only while they live
    // and must not be stored for a later event.
    actions.rename_field = [this, &window, &cx] {
      return rename_.field(true, rename_host(), *this, window, cx);
    };
  }
  actions.project_menu = [self](const std::string& folder, ui::Point at, ui::Window&) {
    self.update(
        [&](Desktop& d, ui::Context<Desktop>& cx) { d.menus(cx).open_project(folder, at); });
  };
  actions.project_focus = [this](const std::string& folder) { return project_focus(folder); };
  actions.line_focus = [this](const std::string& id) { return line_focus(id); };
  actions.engage = [self] {
    self.update([](Desktop& d, ui::Context<Desktop>& cx) { d.set_sidebar_engaged(true, cx); });
  };
  actions.project_click = [self](const std::string& folder, bool browse, int clicks) {
    // With the wall closed, a plain single click selects at once. With it open, one click browses,
    // while a second (clicks = 2) fails the test below and goes on to select.
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      // On the wall a single click only browses, as the alt modifier does
      // elsewhere; a double click makes the project current.
      if (browse || (d.panes_.boards.wall_open && clicks < 2))
        return d.run_command(commands::BrowseProject{folder}, cx);
      // Cleared before the command runs, so a folder browsed earlier does not stay in the session
      // area in place of the project being selected.
      d.sidebar_.browsing_project.reset();
      d.run_command(commands::SelectProject{folder}, cx);
    });
  };
  actions.new_session_in = [run](const std::string& folder) {
    run(commands::NewSessionIn{folder});
  };
  actions.new_session = [run] { run(commands::NewSession{}); };
  actions.add_project = [run] { run(commands::AddWorkspace{}); };
  actions.open_palette = [run] { run(commands::QuickAccess{}); };
  actions.toggle_layout = [run] { run(commands::ToggleSidebarLayout{}); };
  actions.layout_menu = [self, mode = restored_.sidebar_layout_mode](ui::Point at, ui::Window&) {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      d.menus(cx).open(at, commands::sidebar_layout_entries(static_cast<unsigned char>(mode)));
    });
  };
  // The layout is read when the frame is built, so a press resizes along the axis of the handle as
  // it was drawn.
  actions.projects_handle = [self, side = column_.layout == sidebar::Layout::SideBySide](
                                const ui::MouseDownEvent& e, ui::Window&) {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      d.press_sidebar_handle(
          side ? panes::PaneDragTarget::ProjectsColumn : panes::PaneDragTarget::ProjectsHeight, e,
          cx);
    });
  };
  const auto& keys = keymap::current(app_);
  actions.new_session_title = keymap::titled("新建会话", keys, "new-session");
  actions.add_project_title = keymap::titled("添加项目文件夹", keys, "add-workspace");
  actions.layout_title = keymap::titled(
      column_.layout == sidebar::Layout::SideBySide ? "切换为上下双区" : "切换为左右双栏", keys,
      "toggle-sidebar-layout");
  actions.quick_access_hint = keymap::hint(keys, "quick-access");
  actions.counts = &connection_.data().folder_session_counts;
  add_reorder_actions(actions, cx);
  actions.session_scroll = &column_.session_scroll;
  actions.session_list = column_.session_lines;
  actions.projects_list = column_.project_lines;
  actions.purpose_for = purpose_.project();
  actions.worktree_menu = [self](const std::string& path, ui::Point at, ui::Window& w) {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) { d.worktree_menu(path, at, w, cx); });
  };
  actions.purpose_field = purpose_.field(window);
  actions.close_purpose = [self] {
    self.update([](Desktop& d, ui::Context<Desktop>& cx) {
      if (d.purpose_.close()) cx.notify();
    });
  };
  actions.projects_scroll = &column_.projects_scroll;
  actions.width = sidebar_width();
  return actions;
}

// Kept by id, so the keyboard's place in the list outlives each render.
ui::FocusHandle Desktop::line_focus(const std::string& id) {
  // The map makes an empty entry for a new id, and only then is a handle requested. Later calls
  // with the same id find it and return the same handle.
  auto [it, added] = line_focus_.try_emplace(id);
  if (added) it->second = app_.focus_handle();
  return it->second;
}

}  // namespace tarv::app
