// What typing an install command into a new shell
// (operations::InstallTerminal) reads and changes of the window: the
// settings scene it closes, the current folder and how the window was
// started, the catalogue's projects and launchers, the status line and
// the one mutation path the shell opens through.

#include "operations/install_terminal.hpp"
#include "root/desktop.hpp"

namespace tarv::app {

const operations::InstallTerminal::Host<Desktop>& Hosts::install_host() {
  static const operations::InstallTerminal::Host<Desktop> host{
      .close_settings = [](Desktop& d) { d.settings_scene_.close(); },
      .any_folder = [](const Desktop& d) { return d.options_.launch_requested; },
      .folder = [](const Desktop& d) { return d.options_.cwd.string(); },
      .projects = [](const Desktop& d) -> const std::vector<protocol::Workspace>& {
        return d.connection_.data().workspaces;
      },
      .launchers = [](const Desktop& d) -> const api::Launchers& {
        return d.connection_.data().launchers;
      },
      .say = [](Desktop& d, std::string text) { d.status_ = std::move(text); },
      .open =
          [](Desktop& d, operations::OpenRequest request, ui::Context<Desktop>& cx) {
            d.mutations_.open(mutation_host(), d, std::move(request), cx);
          }};
  return host;
}

}  // namespace tarv::app
