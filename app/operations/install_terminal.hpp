#pragma once
// A command from the settings scene or the getting-started page (installing
// or signing in to an agent) goes into a new shell session, typed but not
// run: the user reads it and presses Enter. The shell and its folder follow
// `install_shell`'s rules; with no folder to start in nothing starts and
// the status says so. Nothing is kept; the window lends its current folder,
// the catalogue's projects and launchers, the status line and the one
// mutation path the session opens through.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "operations/install_shell.hpp"
#include "operations/mutation_path.hpp"
#include "shell/platform.hpp"
#include "tarv/client/launcher.hpp"
#include "tarv/protocol/paths.hpp"
#include "tarv/protocol/workspace.hpp"
#include "tarv/text/utf8.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::app::operations {

struct InstallTerminal {
  template <class W>
  struct Host {
    // The settings scene closes: the new shell shows in its place.
    std::function<void(W&)> close_settings;
    // Whether the window was started for an explicit folder or command,
    // which counts as a project; and its current folder.
    std::function<bool(const W&)> any_folder;
    std::function<std::string(const W&)> folder;
    std::function<const std::vector<protocol::Workspace>&(const W&)> projects;
    std::function<const api::Launchers&(const W&)> launchers;
    // The status line, a plain text.
    std::function<void(W&, std::string)> say;
    std::function<void(W&, OpenRequest, ui::Context<W>&)> open;
  };

  template <class W>
  static void type_in(std::string title, std::string command, const Host<W>& host, W& w,
                      ui::Context<W>& cx) {
    host.close_settings(w);
    std::optional<std::string> home;
    if (auto h = protocol::home()) home = h->string();
    const auto folder = host.folder(w);
    auto shell =
        install_shell(host.any_folder(w), text::is_valid_utf8(folder) ? folder : std::string(),
                      host.projects(w), host.launchers(w), home, platform::default_shell());
    if (!shell) {
      host.say(w, std::move(shell.error()));
      cx.notify();
      return;
    }
    host.open(w,
              {std::move(shell->program),
               {},
               std::move(shell->launcher),
               std::move(title),
               std::move(command),
               std::move(shell->folder)},
              cx);
  }
};

}  // namespace tarv::app::operations
