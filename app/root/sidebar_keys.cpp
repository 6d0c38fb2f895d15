// The sidebar's keys on the window: the numbered jumps, stepping to the
// next or previous session, and showing or hiding the sidebar. The rules
// live in the sidebar's own navigation model; this only applies them.
#include <algorithm>
#include <utility>

#include "root/desktop.hpp"
#include "sidebar/navigation.hpp"
#include "window/narrow_sidebar.hpp"

namespace tarv::app {

// Selects the run as a click would, then opens the group that holds it
// and scrolls its row into view (stepping reaches rows of collapsed groups
// and of other projects).
void Desktop::select_from_keys(const std::string& launch, ui::Context<Desktop>& cx) {
  run_command(commands::SelectSession{launch}, cx);
  if (activity_.open || !selection_.record() || selection_.launch() != launch) return;
  if (sidebar_.collapsed.erase(selection_.record()->cwd)) save_view();
  show_selected_row();
}

void Desktop::jump_to(std::size_t index, ui::Context<Desktop>& cx) {
  if (auto target = sidebar::jump_target(sidebar_inputs(), sidebar_, index, status::now_ms()))
    select_from_keys(*target, cx);
}

void Desktop::step_session(int delta, ui::Context<Desktop>& cx) {
  auto order = sidebar::step_order(sidebar_inputs(), sidebar_, status::now_ms());
  if (auto target = sidebar::step_target(order, selection_.launch(), delta))
    select_from_keys(*target, cx);
}

void Desktop::toggle_sidebar(ui::Context<Desktop>& cx) {
  // A narrow window has no sidebar column: the key opens and closes the
  // overlay and leaves the column's saved choice alone.
  auto* window = shown_window();
  if (window && window->size().width < window::narrow_sidebar_width) {
    column_.narrow = !column_.narrow;
  } else if (sidebar::toggle_sidebar(sidebar_)) {
    save_view();
  }
  cx.notify();
}

// The selected run's row (or, with none, the current project's) brought
// into the sidebar: the sidebar (or the narrow window's overlay) shown over
// whatever stood in its place, the group holding the run unfolded.
void Desktop::reveal_selected(ui::Context<Desktop>& cx) {
  // The pages and modes that stand where the row would show give way.
  settings_scene_.close();
  archived_sessions_.set_shown(false);
  terminal_wide_ = false;
  if (activity_.open) activity::leave(activity_);
  auto* window = shown_window();
  if (window && window->size().width < window::narrow_sidebar_width) {
    column_.narrow = true;
  } else if (!sidebar::sidebar_visible(sidebar_) && sidebar::toggle_sidebar(sidebar_)) {
    save_view();
  }
  if (selection_.launch())
    show_selected_row();
  else
    show_project_row(options_.cwd.string());
  // The keys go back to the selected run.
  focus_terminal_ = true;
  cx.notify();
}

// Another project's sessions in the session column, nothing selected
// there; a project with nothing to show becomes the current one instead,
// which shows its empty state.
void Desktop::browse_project(const std::string& folder, ui::Context<Desktop>& cx) {
  const auto in = sidebar_inputs();
  if (sidebar::browse_project(in, sidebar_, folder)) {
    column_.session_lines.scroll_to(0);
    batches_.clear_picks(cx);
  }
  if (!sidebar::nothing_to_browse(in, folder, folder_unloaded_count(folder))) return cx.notify();
  column_.narrow = false;
  selecting(cx).workspace(folder);
}

// Where the sidebar goes this frame; a window wide enough again forgets
// the overlay.
window::SidebarPlacement Desktop::sidebar_placement(ui::Window& window) {
  if (window.size().width >= window::narrow_sidebar_width) column_.narrow = false;
  // Wide terminal mode hides the sidebar in either placement.
  return window::sidebar_placement(
      window.size().width, sidebar::sidebar_visible(sidebar_) && !terminal_wide_, column_.narrow);
}

void Desktop::jump_modifiers(const ui::Modifiers& held, ui::Context<Desktop>& cx) {
  switch (sidebar::jump_numbers(held, sidebar_.jump_numbers_shown, jump_timer_.active(),
                                sidebar_.jump_chorded)) {
    case sidebar::JumpNumbers::Keep: return;
    case sidebar::JumpNumbers::Hide:
      jump_timer_.cancel();
      sidebar_.jump_chorded = false;
      if (std::exchange(sidebar_.jump_numbers_shown, false)) cx.notify();
      return;
    case sidebar::JumpNumbers::Arm: break;
  }
  jump_timer_ = ui::Timer(cx.executor(), ui::Millis(sidebar::jump_number_delay_ms),
                          [self = cx.weak_entity()] {
                            self.update([](Desktop& d, ui::Context<Desktop>& cx) {
                              d.sidebar_.jump_numbers_shown = true;
                              cx.notify();
                            });
                          });
}

void Desktop::jump_chord_pressed() {
  jump_timer_.cancel();
  sidebar_.jump_chorded = true;
}

std::vector<std::string> Desktop::numbered_rows() const {
  std::vector<std::string> out;
  if (!sidebar_.jump_numbers_shown) return out;
  for (const auto* s : sidebar::jump_order(sidebar_inputs(), sidebar_, status::now_ms())) {
    if (out.size() == 9) break;
    out.push_back(s->launch_id);
  }
  return out;
}

}  // namespace tarv::app
