// The window's side of the archived sessions page: what its controls ask
// of the window (a removal through the mutation path, a restore, opening a
// run, the rows' names).

#include "root/desktop.hpp"
#include "sidebar/sidebar_model.hpp"
#include "sidebar/triage.hpp"

namespace tarv::app {

const archived::ArchivedSessions::Host<Desktop>& Hosts::archived_host() {
  static const archived::ArchivedSessions::Host<Desktop> host{
      [](Desktop& d) -> archived::ArchivedSessions& { return d.archived_sessions_; },
      road(),
      [](Desktop& d, protocol::RemoveParams params, ui::Context<Desktop>& cx) {
        d.mutations_.mutate<client::SessionRemove>(mutation_host(), d, std::move(params), {}, cx);
      },
      [](Desktop& d, const std::string& id, ui::Context<Desktop>& cx) {
        d.session_actions_.restore(id, d, session_actions_host(), cx);
      },
      [](Desktop& d, const std::string& launch, ui::Context<Desktop>& cx) {
        d.selecting(cx).launch(launch);
      },
      [](const Desktop& d, const protocol::Session& s) {
        const auto& data = d.connection_.data();
        return archived::ArchivedRowText{
            activity::session_title(s, data.launchers),
            sidebar::project_name(data.workspaces, data.worktrees, s.cwd)};
      },
      [](Desktop& d) {
        const auto* display = d.app_.try_global<theme::Display>();
        return display ? static_cast<theme::Scheme>(display->scheme) : theme::Scheme::Dark;
      }};
  return host;
}

}  // namespace tarv::app
