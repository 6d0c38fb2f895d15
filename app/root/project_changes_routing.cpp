// What moving and removing a project (operations::ProjectChanges) read and
// change of the window: the synced projects and sessions, the selection's
// counter, the name the sidebar shows for a project, and the two
// receipt-backed requests through the one mutation path. A project that
// goes takes along, through the mutation path's reply, what the window
// remembered of it and, when it was current, the selection.

#include "operations/project_changes.hpp"
#include "root/desktop.hpp"
#include "sidebar/sidebar_model.hpp"
#include "tarv/client/methods.hpp"

namespace tarv::app {

const operations::ProjectChanges::Host<Desktop>& Hosts::project_changes_host() {
  using Cx = ui::Context<Desktop>;
  static const operations::ProjectChanges::Host<Desktop> host{
      .road = road(),
      .projects = [](const Desktop& d) -> const std::vector<protocol::Workspace>& {
        return d.connection_.data().workspaces;
      },
      .sessions = [](const Desktop& d) -> const std::vector<protocol::Session>& {
        return d.connection_.data().sessions;
      },
      .epoch = [](const Desktop& d) { return d.selection_.epoch(); },
      .name =
          [](const Desktop& d, const std::string& folder) {
            return sidebar::project_name(d.connection_.data().workspaces, folder);
          },
      .reorder =
          [](Desktop& d, protocol::WorkspaceOrder order, Cx& cx) {
            d.mutations_.mutate<client::WorkspaceReorder>(mutation_host(), d, std::move(order), {},
                                                          cx);
          },
      .remove =
          [](Desktop& d, protocol::WorkspaceRef project, operations::MutationExtras extras,
             Cx& cx) {
            d.mutations_.mutate<client::WorkspaceRemove>(mutation_host(), d, std::move(project),
                                                         std::move(extras), cx);
          }};
  return host;
}

}  // namespace tarv::app
