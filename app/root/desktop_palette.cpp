// What the palette reads of the window (sessions, projects, the current
// session and what its terminal has selected, to hand over to another
// agent, and the current project's snippets) and what it asks of it.

#include "root/desktop_palette.hpp"

#include <algorithm>

#include "sidebar/folder_paging.hpp"
#include "sidebar/sidebar_view.hpp"
#include "tarv/protocol/paths.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app {

std::vector<palette::Item> Desktop::palette_catalogue(palette::PaletteMode mode,
                                                      std::string_view query) const {
  palette::Inputs in;
  in.sessions = connection_.data().sessions;
  in.found_sessions = palette_.found.sessions;
  in.launchers = connection_.data().launchers;
  const auto groups = sidebar::groups(column_.inputs(*this));
  in.groups = groups;
  in.default_command = options_.command;
  in.synced = connection_.data().synced;
  in.selected = selected_session();
  in.home = protocol::home();
  const auto& boards = panes_.boards;
  in.wall_open = boards.wall_open;
  in.wall_has_layout = boards.wall.has_value();
  in.selected_on_wall =
      selection_.launch() && boards.wall && boards.wall->contains(*selection_.launch());
  // Snippets belong to projects: a worktree or unknown folder has none.
  in.folder = options_.cwd.string();
  const bool project =
      std::ranges::any_of(connection_.data().workspaces,
                          [&](const protocol::Workspace& w) { return w.path == in.folder; });
  in.snippets_offered = !in.folder.empty() && (project || options_.launch_requested);
  std::vector<snippets::Snippet> snippets;
  if (in.snippets_offered) snippets = snippets::store(app_).for_project(in.folder);
  in.snippets = snippets;
  in.sidebar_layout = static_cast<unsigned char>(restored_.sidebar_layout_mode);
  // Text selected in the current terminal can go to an agent of its
  // project, as the selection's own menu offers.
  SelectionSend send;
  if (selection_.launch()) {
    if (auto view = live_.view(*selection_.launch())) {
      const auto& grid = view->read().grid();
      auto text = grid && grid->vt ? grid->vt->selection_text() : std::nullopt;
      if (text && !text->empty()) send = selection_send(*selection_.launch(), *text);
    }
  }
  in.material = send.material;
  in.send_entries = send.entries;
  return palette::items(mode, query, in);
}

std::vector<palette::Item> DesktopPalette::catalogue_rows(palette::PaletteMode mode,
                                                          std::string_view query) const {
  return d_.palette_catalogue(mode, query);
}

palette::SearchScope DesktopPalette::search_scope() const {
  const auto& data = d_.connection_.data();
  const auto& counts = data.folder_session_counts;
  palette::SearchScope scope;
  scope.client = d_.connection_.client();
  scope.folder = d_.options_.cwd.string();
  scope.sessions_incomplete = std::ranges::any_of(counts, [&](const auto& entry) {
    return folders::unloaded_count(counts, data.sessions, entry.first) > 0;
  });
  return scope;
}

palette::Later DesktopPalette::later() const {
  return [self = cx_.weak_entity()](
             const std::function<void(PaletteState&, palette::PaletteWindow&)>& f) {
    return self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      DesktopPalette w(d, cx);
      f(d.palette_, w);
    });
  };
}

ui::Subscription DesktopPalette::query_events(const ui::Entity<input::TextInput>& input) {
  return cx_.subscribe<input::InputEvent>(
      input, [](Desktop& d, ui::Entity<input::TextInput>&, const input::InputEvent& e,
                ui::Context<Desktop>& cx) {
        DesktopPalette w(d, cx);
        d.palette_.query_event(e, w);
      });
}

void DesktopPalette::run(commands::Command command) { d_.run_command(std::move(command), cx_); }

void DesktopPalette::dismiss() { d_.dismiss_overlays(cx_); }

void DesktopPalette::close_menu() {
  d_.menu_.update([](menus::ContextMenu& m, auto& mcx) { m.close(mcx); });
}

void DesktopPalette::say(std::string text) {
  d_.status_ = std::move(text);
  cx_.notify();
}

void DesktopPalette::repaint(bool sidebar_unchanged) {
  d_.notify_past_panes(cx_, sidebar_unchanged);
}

void DesktopPalette::redraw() { cx_.notify(); }

}  // namespace tarv::app

namespace tarv::app {

void Desktop::open_palette(palette::PaletteMode mode, std::optional<std::string> folder,
                           ui::Context<Desktop>& cx) {
  DesktopPalette w(*this, cx);
  palette_.show(mode, std::move(folder), w);
}

// The toggles of the palette's modes: the same mode closes it.
void Desktop::toggle_palette(palette::PaletteMode mode, ui::Context<Desktop>& cx) {
  if (palette_.open && palette_.mode == mode)
    dismiss_overlays(cx);
  else
    open_palette(mode, std::nullopt, cx);
}

void Desktop::dismiss_overlays(ui::Context<Desktop>& cx) {
  menu_.update([](menus::ContextMenu& m, auto& mcx) { m.close(mcx); });
  palette_.open = false;
  palette_.target_folder.reset();
  focus_terminal_ = true;  // keyboard focus goes back to the selected terminal
  cx.notify();
}

std::vector<palette::Item> Desktop::palette_items() const {
  return palette_.rows([this](palette::PaletteMode mode, std::string_view query) {
    return palette_catalogue(mode, query);
  });
}

}  // namespace tarv::app
