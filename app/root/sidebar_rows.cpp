// Clicks and menus of the sidebar's session rows on the window: picking
// rows for a batch among exactly the rows drawn, selecting, renaming by
// double click, and the menu of several picked rows.
#include <algorithm>

#include "commands/session_menu.hpp"
#include "root/desktop.hpp"
#include "sidebar/navigation.hpp"

namespace tarv::app {

namespace {

unsigned pick_modifiers(sidebar::PickMode mode) {
  switch (mode) {
    case sidebar::PickMode::Toggle: return operations::pick_toggle;
    case sidebar::PickMode::Range: return operations::pick_range;
    case sidebar::PickMode::Plain: break;
  }
  return 0;
}

}  // namespace

// The drawn rows, top to bottom: a range never reaches a row the user
// cannot see (a collapsed group's, one past a cap).
std::vector<std::string> Desktop::drawn_rows() const {
  std::vector<std::string> out;
  for (const auto* s : sidebar::jump_order(sidebar_inputs(), sidebar_, status::now_ms()))
    out.push_back(s->launch_id);
  return out;
}

void Desktop::click_row(const std::string& launch, sidebar::PickMode mode, int clicks,
                        ui::Context<Desktop>& cx) {
  pick_row(drawn_rows(), launch, pick_modifiers(mode), cx);
  if (mode != sidebar::PickMode::Plain) return;
  if (clicks == 2)
    run_command(commands::RenameSession{launch}, cx);
  else
    run_command(commands::SelectSession{launch}, cx);
}

void Desktop::open_row_menu(const std::string& launch, ui::Window& window, ui::Point at,
                            ui::Context<Desktop>& cx) {
  const auto& picked = picks_.launches;
  if (picked.size() < 2 || std::ranges::find(picked, launch) == picked.end()) {
    open_session_menu(launch, window, at, cx);
    return;
  }
  std::vector<std::string> launches;
  for (const auto& row : drawn_rows())
    if (std::ranges::find(picked, row) != picked.end()) launches.push_back(row);
  open_menu(at, commands::picked_rows_menu(launches), cx);
}

}  // namespace tarv::app
