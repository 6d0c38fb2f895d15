// The window's side of adding a project: where the flow lives in
// `Desktop`, where the picker opens, and what a saved project takes (it
// becomes the current one; a launch that waited for it starts there).

#include "root/desktop.hpp"

namespace tarv::app {

const catalogue::ProjectAdd::Host<Desktop>& Hosts::project_add_host() {
  static const catalogue::ProjectAdd::Host<Desktop> host{
      [](Desktop& d) -> catalogue::ProjectAdd& { return d.project_add_; },
      road(),
      [](const Desktop& d) { return d.selection_.epoch(); },
      [](const Desktop& d) { return d.options_.cwd.string(); },
      [](Desktop& d, std::string text) {
        d.status_ = std::move(text);
        d.status_tone_.reset();
      },
      [](Desktop& d) -> std::vector<protocol::Workspace>& {
        return d.connection_.data().workspaces;
      },
      [](Desktop& d, const std::string& path, ui::Context<Desktop>& cx) {
        d.run_command(commands::SelectProject{path}, cx);
      },
      [](Desktop& d, project_choice::WaitingLaunch waiting, const std::string& path,
         ui::Context<Desktop>& cx) {
        d.mutations_.open(mutation_host(), d,
                          {d.options_.command, d.options_.args, std::move(waiting.launcher),
                           std::nullopt, std::nullopt, path},
                          cx);
      }};
  return host;
}

void Desktop::drop_workspace_paths(const std::vector<std::string>& paths,
                                   ui::Context<Desktop>& cx) {
  project_add_.drop(paths, *this, project_add_host(), cx);
}

}  // namespace tarv::app
