// The link under the pointer in a terminal's context menu: a URL opened or
// copied, a local path shown in the files panel, the file manager or the
// clipboard. URLs other than http, https and mailto open only after the
// user agreed, and always as one argument to the desktop's opener.
#include <fmt/format.h>

#include "root/desktop.hpp"
#include "tarv/platform/open_with_system.hpp"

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

void Desktop::open_url(const std::string& url, ui::Context<Desktop>& cx) {
  const auto open = [](const std::vector<std::string>& argv) -> std::optional<std::string> {
    if (auto started = platform::spawn_reaped(argv); !started)
      return fmt::format("无法打开外部应用：{}", started.error());
    return std::nullopt;
  };
  if (auto argv = links::url_opener_argv(url)) {
    if (auto failed = open(*argv)) refuse(std::move(*failed), cx);
    return;
  }
  auto argv = links::asked_url_opener_argv(url);
  if (!argv) return refuse("这个链接不能打开。", cx);
  auto self = cx.weak_entity();
  app_.dialogs().prompt({ui::PromptLevel::Warning,
                         "要用系统默认程序打开这个链接吗？",
                         links::shorten_middle(url),
                         {"取消", "打开"}},
                        [self, argv = *argv, open](std::optional<std::size_t> answer) {
                          if (answer != 1u) return;
                          if (auto failed = open(argv))
                            self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
                              d.refuse(std::move(*failed), cx);
                            });
                        });
}

}  // namespace tarv::app
