// The user's saved snippets at work: a command snippet starts a new shell
// session running it, a text snippet goes into the selected terminal
// through its paste path (bracketed where the program asked for it) and
// never presses Enter.

#include <fmt/format.h>

#include "operations/recovery_plan.hpp"
#include "root/desktop.hpp"
#include "shell/platform.hpp"
#include "snippets/snippet_store.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app {

void Desktop::run_snippet(const std::string& id, ui::Context<Desktop>& cx) {
  auto snippet = snippets::store(app_).find(id);
  if (!snippet || snippet->kind != snippets::Kind::Command) {
    status_ = "这条常用命令已经不在了。";
    cx.notify();
    return;
  }
  options_.cwd = snippet->project;
  auto shell = platform::shell_command(platform::default_shell(), snippet->body);
  open_with({std::move(shell.program), std::move(shell.args), std::nullopt, snippet->title,
             std::nullopt, snippet->project},
            cx);
}

void Desktop::paste_snippet(const std::string& id, ui::Context<Desktop>& cx) {
  auto snippet = snippets::store(app_).find(id);
  if (!snippet || snippet->kind != snippets::Kind::Text) {
    status_ = "这条常用文字已经不在了。";
    cx.notify();
    return;
  }
  const auto* s = selected_session();
  auto view = s && operations::is_live(*s) ? live_.view(s->launch_id) : std::nullopt;
  if (!view) {
    status_ = "请先打开一个正在运行的会话，再粘贴常用文字。";
    cx.notify();
    return;
  }
  std::expected<bool, std::string> pasted = false;
  view->update([&](terminal::TerminalView& v, ui::Context<terminal::TerminalView>& vcx) {
    pasted = v.paste_saved(snippet->body, vcx);
  });
  if (!pasted)
    status_ = pasted.error();
  else if (*pasted)
    status_ = fmt::format("已粘贴“{}”，按回车发送。", snippet->title);
  else
    status_ = fmt::format("“{}”会在终端拿到输入焦点后粘贴。", snippet->title);
  cx.notify();
}

}  // namespace tarv::app
