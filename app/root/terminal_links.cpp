// The link under the pointer in a terminal's context menu: a URL opened or
// copied, a local path shown in the files panel, the file manager or the
// clipboard, each as the window's command.
#include "root/desktop.hpp"

namespace tarv::app {

namespace {

namespace links = terminal::links;

void run_with(ui::WeakEntity<Desktop> self, commands::Command command) {
  self.update([&](Desktop& d, ui::Context<Desktop>& cx) { d.run_command(std::move(command), cx); });
}

}  // namespace

commands::TerminalMenuLink Desktop::link_entries(const std::string& launch,
                                                 const links::TerminalLink& link,
                                                 ui::Context<Desktop>& cx) {
  auto self = cx.weak_entity();
  commands::TerminalMenuLink out;
  if (const auto* url = std::get_if<links::UrlLink>(&link)) {
    out.url = true;
    out.open = [self, u = url->url] { run_with(self, commands::OpenUrl{u}); };
    out.copy = [self, u = url->url] { run_with(self, commands::CopyText{u}); };
    return out;
  }
  const auto& local = std::get<links::LocalLink>(link);
  out.in_project = local.in_project;
  out.is_dir = local.is_dir;
  // The same way as a click on the path: the run is selected and the
  // path is opened relative to its own folder.
  out.open = [self, launch, local] {
    run_with(self, commands::OpenTerminalPath{launch, local.path, local.line, local.is_dir});
  };
  out.reveal = [self, p = local.path] { run_with(self, commands::RevealInFinder{p}); };
  out.copy = [self, p = local.path] { run_with(self, commands::CopyText{p}); };
  return out;
}

}  // namespace tarv::app
