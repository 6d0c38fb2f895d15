// The sidebar's column as its own cached view: what it draws (the sidebar
// or the activity board in its place), the row context and actions it is
// drawn with, and the notifications of the window that leave it alone.
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "panes/dragged_session.hpp"
#include "root/desktop.hpp"
#include "root/desktop_panes.hpp"
#include "shell/perf.hpp"
#include "sidebar/project_view.hpp"

namespace tarv::app {

namespace {

std::uint8_t shown_scheme(ui::App& app) {
  if (auto* d = app.try_global<theme::Display>()) return d->scheme;
  return 1;
}

// A diagnostic: with performance logging on, the sidebar can be drawn in
// the root's own render instead of through its view.
bool uncached_sidebar_asked() {
  const char* v = std::getenv("TARV_PERF_UNCACHED_SIDEBAR");
  return perf::enabled() && v && std::string_view(v) == "1";
}

}  // namespace

const sidebar::ListSummary& Desktop::list_summary() {
  const auto& data = connection_.data();
  return column_.summary.of(data.sessions, data.changes, data.synced);
}

// The pane area draws again only while one of its panes shows a working
// run; otherwise the turn repaints the sidebar (its rows, project dots or
// the board's cards) and the window's bars, leaving the panes as they are.
void Desktop::turn_working_dots(ui::Context<Desktop>& cx) {
  if (!list_summary().working) return;
  std::vector<std::string> shown;
  {
    DesktopPanes pw(*this, cx);
    if (const auto* layout = panes_.current_layout(pw)) shown = layout->visible();
  }
  // A lone pane is the selected run's.
  if (const auto& launch = selection_.launch()) shown.push_back(*launch);
  const auto& data = connection_.data();
  const bool in_panes = std::ranges::any_of(shown, [&](const std::string& launch) {
    const auto* s = selection::find_launch(data.sessions, launch);
    return s && display::signal(*s, data.synced).tone == protocol::Tone::Working;
  });
  if (in_panes)
    cx.notify();
  else
    pane_area_.notify_past(pane_area_host(), *this, cx);
}

void Desktop::notify_quietly(ui::Context<Desktop>& cx) {
  column_.quiet.mark();
  cx.notify();
}

void Desktop::create_sidebar_view(ui::Context<Desktop>& cx) {
  column_.uncached = uncached_sidebar_asked();
  auto self = cx.weak_entity();
  auto draw = [self](ui::Window& window) {
    ui::Element e = ui::div();
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) { e = d.sidebar_element(window, cx); });
    return e;
  };
  column_.view = sidebar::SidebarView::create(
      app_, cx.entity(), std::move(draw), column_.quiet.taker(), sidebar::sidebar_refresh_period);
}

ui::Element Desktop::render_sidebar(ui::Window& window, ui::Context<Desktop>& cx) {
  if (!column_.view) create_sidebar_view(cx);
  if (column_.uncached) return sidebar_element(window, cx);
  return ui::cached_view(*column_.view);
}

ui::Element Desktop::sidebar_element(ui::Window& window, ui::Context<Desktop>& cx) {
  const auto scheme = shown_scheme(app_);
  if (activity_.open) return render_activity(window, scheme, cx);
  const auto& c = theme::palette(scheme);
  // Resolved by the root's render of this frame, which runs first.
  const auto frame = column_.frame;
  auto self = cx.weak_entity();
  sidebar::RowContext row;
  row.scheme = scheme;
  row.now_ms = status::now_ms();
  row.synced = connection_.data().synced;
  row.selected_launch = selection_.launch();
  row.launchers = connection_.data().launchers;
  row.on_select = [self](const std::string& launch) {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      d.run_command(commands::SelectSession{launch}, cx);
    });
  };
  row.draggable = session_draggable(scheme);
  row.drop_target = session_drop_target(scheme, cx);
  row.on_click = [self](const std::string& launch, sidebar::PickMode mode, int clicks) {
    self.update(
        [&](Desktop& d, ui::Context<Desktop>& cx) { d.menus(cx).click_row(launch, mode, clicks); });
  };
  row.on_menu = [self](const std::string& launch, ui::Point at, ui::Window&) {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) { d.menus(cx).open_row(launch, at); });
  };
  row.picks = batches_.picks().launches;
  row.numbered = numbered_rows();
  row.marks = &icons::marks(app_);
  {
    DesktopPanes pw(*this, cx);
    if (const auto* layout = panes_.current_layout(pw)) row.in_panes = layout->visible();
  }
  if (const auto* dragged = window.active_drag<panes::DraggedSession>())
    row.dragging = dragged->launch;
  const auto actions = sidebar_actions(window, row, cx);
  auto in = sidebar_inputs();
  in.by_folder = &column_.folders.of(in.sessions, connection_.data().changes);
  // Folders dragged in from outside become projects.
  return sidebar::sidebar_frame(in, sidebar_, row, actions, frame)
      .drag_over(
          [tint = theme::tint(c.accent, 0x18)](ui::Style& s) { s.background = ui::rgba(tint); })
      .on_drop_files([self](const std::vector<std::string>& paths, ui::Window&) {
        self.update(
            [&](Desktop& d, ui::Context<Desktop>& cx) { d.drop_workspace_paths(paths, cx); });
      });
}

std::vector<sidebar::Line> Desktop::session_list_lines() const {
  const auto in = sidebar_inputs();
  sidebar::ListFacts facts;
  facts.counts = &connection_.data().folder_session_counts;
  facts.unloaded = [this](const std::string& folder) { return folder_unloaded_count(folder); };
  facts.loading = [this](const std::string& folder) { return folder_loading(folder); };
  facts.purpose_for = purpose_.project();
  return sidebar::session_lines(in, sidebar_, facts,
                                sidebar::project_in_view(in, sidebar_, sidebar::groups(in)),
                                status::now_ms());
}

}  // namespace tarv::app
