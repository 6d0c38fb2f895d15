// What the palette (palette::HostedPalette) reads of the window (sessions,
// projects, the current session and what its terminal has selected, to
// hand over to another agent, and the current project's snippets) and what
// it asks of it.

#include "root/desktop_palette.hpp"

#include <algorithm>

#include "sidebar/folder_paging.hpp"
#include "sidebar/sidebar_view.hpp"
#include "tarv/protocol/paths.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app {

// The lambdas capture nothing and get the window as an argument, so the table holds no state of
// any one window. They may read Desktop's private members because it names Hosts as a friend.
const palette::HostedPalette<Desktop>::Host& Hosts::palette_host() {
  // Built at the first call and kept for the life of the program, so the reference returned below
  // stays valid for its holder.
  static const palette::HostedPalette<Desktop>::Host host{
      .state = [](Desktop& d) -> PaletteState& { return d.palette_; },
      .shown_state = [](const Desktop& d) -> const PaletteState& { return d.palette_; },
      .catalogue =
          [](const Desktop& d, palette::PaletteMode mode, std::string_view query) {
            palette::Inputs in;
            in.sessions = d.connection_.data().sessions;
            in.found_sessions = d.palette_.found.sessions;
            in.launchers = d.connection_.data().launchers;
            const auto groups = sidebar::groups(d.column_.inputs(d));
            in.groups = groups;
            in.default_command = d.options_.command;
            in.synced = d.connection_.data().synced;
            in.selected = d.selected_session();
            in.home = protocol::home();
            const auto& boards = d.panes_.boards;
            in.wall_open = boards.wall_open;
            in.wall_has_layout = boards.wall.has_value();
            // False without a selection or without a wall layout; both checks must come before the
            // two dereferences.
            in.selected_on_wall = d.selection_.launch() && boards.wall &&
                                  boards.wall->contains(*d.selection_.launch());
            // Snippets belong to projects: a worktree or unknown folder has none.
            in.folder = d.options_.cwd.string();
            // The whole path text must match: with a project at /src/app, the folder /src/app/fix
            // is no project.
            const bool project = std::ranges::any_of(
                d.connection_.data().workspaces,
                [&](const protocol::Workspace& w) { return w.path == in.folder; });
            // With cwd /src/app/fix and no such project, launch_requested alone decides; an empty
            // folder is never offered snippets.
            in.snippets_offered = !in.folder.empty() && (project || d.options_.launch_requested);
            std::vector<snippets::Snippet> snippets;
            if (in.snippets_offered) snippets = snippets::store(d.app_).for_project(in.folder);
            in.snippets = snippets;
            in.sidebar_layout = static_cast<unsigned char>(d.restored_.sidebar_layout_mode);
            // Text selected in the current terminal can go to an agent of its
            // project, as the selection's own menu offers.
            handoff::SelectionSend send;
            // send stays as default-built when no run is selected, the run has no live view, the
            // grid or its vt is missing, or the selected text is empty. The material and entries
            // below then come from that default.
            if (d.selection_.launch()) {
              if (auto view = d.live_.view(*d.selection_.launch())) {
                const auto& grid = view->read().grid();
                auto text = grid && grid->vt ? grid->vt->selection_text() : std::nullopt;
                if (text && !text->empty())
                  send =
                      handoff::HandOff::selection(*d.selection_.launch(), *text, handoff_host(), d);
              }
            }
            in.material = send.material;
            in.send_entries = send.entries;
            return palette::items(mode, query, in);
          },
      .search_scope =
          [](const Desktop& d) {
            const auto& data = d.connection_.data();
            const auto& counts = data.folder_session_counts;
            palette::SearchScope scope;
            scope.client = d.connection_.client();
            scope.folder = d.options_.cwd.string();
            // One folder with sessions not loaded yet is enough to mark the scope incomplete; with
            // no counts at all the answer is false.
            scope.sessions_incomplete = std::ranges::any_of(counts, [&](const auto& entry) {
              return folders::unloaded_count(counts, data.sessions, entry.first) > 0;
            });
            return scope;
          },
      .run = [](Desktop& d, commands::Command c,
                ui::Context<Desktop>& cx) { d.run_command(std::move(c), cx); },
      .close_menu =
          [](Desktop& d, ui::Context<Desktop>&) {
            // The menu is an entity of its own, so it is closed through its own update and
            // context, and the window's context goes unused.
            d.menu_.update([](menus::ContextMenu& m, auto& mcx) { m.close(mcx); });
          },
      .focus_back = [](Desktop& d) { d.focus_terminal_ = true; },
      .say = [](Desktop& d, std::string text) { d.status_ = std::move(text); },
      .repaint =
          [](Desktop& d, ui::Context<Desktop>& cx, bool sidebar_too) {
            d.pane_area_.notify_past(pane_area_host(), d, cx, sidebar_too);
          }};
  return host;
}

// The table outlives the result, but the context is lent for the current update, so the result
// must be used within it and not kept.
palette::HostedPalette<Desktop> Desktop::palette(ui::Context<Desktop>& cx) {
  return {palette_host(), *this, cx};
}

}  // namespace tarv::app
