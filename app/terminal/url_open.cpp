/*
 * Starts the desktop's opener for a URL, at once when url_opener_argv() gives a command and after
 * a question when only asked_url_opener_argv() does.
 */
#include "terminal/url_open.hpp"

#include <fmt/format.h>

#include <vector>

#include "tarv/platform/open_with_system.hpp"
#include "terminal/link_resolve.hpp"

namespace tarv::app::terminal::links {

namespace {

std::optional<std::string> start(const std::vector<std::string>& argv) {
  if (auto started = platform::spawn_reaped(argv); !started)
    return fmt::format("无法打开外部应用：{}", started.error());
  return std::nullopt;
}

}  // namespace

std::optional<std::string> open_url(const std::string& url, ui::Dialogs& dialogs,
                                    std::function<void(std::string)> later) {
  if (auto argv = url_opener_argv(url)) return start(*argv);
  auto argv = asked_url_opener_argv(url);
  if (!argv) return "这个链接不能打开。";
  // The callback carries its own copy of the command and of `later`, so it needs nothing from this
  // call once it has returned.
  dialogs.prompt({ui::PromptLevel::Warning,
                  "要用系统默认程序打开这个链接吗？",
                  shorten_middle(url),
                  {"取消", "打开"}},
                 [argv = *argv, later = std::move(later)](std::optional<std::size_t> answer) {
                   // Index 1 is the second button; an answer without a value also ends here.
                   if (answer != 1u) return;
                   if (auto failed = start(argv); failed && later) later(std::move(*failed));
                 });
  return std::nullopt;
}

}  // namespace tarv::app::terminal::links
