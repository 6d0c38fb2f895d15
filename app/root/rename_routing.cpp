// What the rename editor (input::RenameEditor) takes from the window: the
// operation check, the selected session's id and name, the status line,
// the keyboard's way back to the terminal, the renames it sends through
// the mutation path, and its frame's colours.

#include "root/desktop.hpp"
#include "sidebar/triage.hpp"

namespace tarv::app {

const input::RenameEditor::Host<Desktop>& Hosts::rename_host() {
  using Cx = ui::Context<Desktop>;
  static const input::RenameEditor::Host<Desktop> host{
      .self = [](Desktop& d) -> input::RenameEditor& { return d.rename_; },
      .ready = [](Desktop& d, Cx& cx) { return d.action_ready(cx); },
      .selected = [](const Desktop& d) -> std::optional<std::pair<std::string, std::string>> {
        const auto* s = d.selected_session();
        if (!s) return std::nullopt;
        return std::pair{s->session_id,
                         activity::session_title(*s, d.connection_.data().launchers)};
      },
      .status = [](Desktop& d) -> std::string& { return d.status_; },
      .focus_terminal = [](Desktop& d) { d.focus_terminal_ = true; },
      .send_session =
          [](Desktop& d, std::string id, std::string name, Cx& cx) {
            protocol::RenameParams params;
            params.session_id = std::move(id);
            params.title = std::move(name);
            d.mutations_.mutate<client::SessionRename>(mutation_host(), d, std::move(params), {},
                                                       cx);
          },
      .send_project =
          [](Desktop& d, std::string path, std::string name, Cx& cx) {
            protocol::WorkspaceUpsertParams params;
            params.cwd = std::move(path);
            params.title = std::move(name);
            d.mutations_.mutate<client::WorkspaceUpsert>(mutation_host(), d, std::move(params), {},
                                                         cx);
          },
      .colours =
          [](Desktop& d) {
            const auto* display = d.app_.try_global<theme::Display>();
            const auto& c = theme::palette(display ? display->scheme : 1);
            return std::pair{c.accent, c.text_primary};
          }};
  return host;
}

}  // namespace tarv::app
