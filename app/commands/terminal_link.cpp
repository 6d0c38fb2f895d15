/*
 * Turns a resolved link into closures that hand a window command to `run`; a URL leaves `reveal`
 * empty, a local path fills all three actions.
 */
#include "commands/terminal_link.hpp"

namespace tarv::app::commands {

namespace links = terminal::links;

TerminalMenuLink link_entries(const std::string& launch, const links::TerminalLink& link,
                              const std::function<void(Command)>& run) {
  TerminalMenuLink out;
  if (const auto* url = std::get_if<links::UrlLink>(&link)) {
    out.url = true;
    out.open = [run, u = url->url] { run(OpenUrl{u}); };
    out.copy = [run, u = url->url] { run(CopyText{u}); };
    return out;
  }
  // Whatever is not a URL must hold a LocalLink here, or std::get throws.
  const auto& local = std::get<links::LocalLink>(link);
  out.in_project = local.in_project;
  out.is_dir = local.is_dir;
  out.open = [run, launch, local] {
    run(OpenTerminalPath{launch, local.path, local.line, local.is_dir});
  };
  out.reveal = [run, p = local.path] { run(RevealInFinder{p}); };
  out.copy = [run, p = local.path] { run(CopyText{p}); };
  return out;
}

}  // namespace tarv::app::commands
