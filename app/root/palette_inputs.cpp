// What the palette's catalogue reads of the window: sessions, projects,
// the current session and what its terminal has selected (to hand over to
// another agent), and the current project's snippets.

#include <algorithm>

#include "root/desktop.hpp"
#include "sidebar/sidebar_view.hpp"
#include "tarv/protocol/paths.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app {

palette::Inputs Desktop::palette_inputs(std::vector<sidebar::ProjectGroup>& groups,
                                        std::vector<snippets::Snippet>& snippets,
                                        SelectionSend& send) const {
  palette::Inputs in;
  in.sessions = connection_.data().sessions;
  in.found_sessions = palette_.found.sessions;
  in.launchers = connection_.data().launchers;
  groups = sidebar::groups(sidebar_inputs());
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
  if (in.snippets_offered) snippets = snippets::store(app_).for_project(in.folder);
  in.snippets = snippets;
  in.sidebar_layout = static_cast<unsigned char>(restored_.sidebar_layout_mode);
  // Text selected in the current terminal can go to an agent of its
  // project, as the selection's own menu offers.
  if (selection_.launch()) {
    if (auto view = live_.view(*selection_.launch())) {
      const auto& grid = view->read().grid();
      auto text = grid && grid->vt ? grid->vt->selection_text() : std::nullopt;
      if (text && !text->empty()) send = selection_send(*selection_.launch(), *text);
    }
  }
  in.material = send.material;
  in.send_entries = send.entries;
  return in;
}

std::vector<palette::Item> Desktop::palette_items() const {
  // The file modes list what the service found, in its order.
  if (palette_.mode == palette::PaletteMode::FileName ||
      palette_.mode == palette::PaletteMode::FileText)
    return palette_.found.items;
  std::vector<sidebar::ProjectGroup> groups;
  std::vector<snippets::Snippet> snippets;
  SelectionSend send;
  auto in = palette_inputs(groups, snippets, send);
  return palette::items(palette_.mode, palette_.query, in);
}

}  // namespace tarv::app
