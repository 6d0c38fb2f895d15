#pragma once
// The user's saved snippets at work: a command snippet starts a new shell
// session running it in its project, a text snippet goes into the selected
// terminal through its paste path (bracketed where the program asked for
// it) and never presses Enter. Nothing is kept here; the window lends its
// status line, its way of opening a session and its selected terminal.

#include <fmt/format.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/platform.hpp"
#include "snippets/snippet_store.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::snippets {

struct SnippetActions {
  template <class W>
  struct Host {
    // The status line's text.
    std::function<void(W&, std::string)> say;
    // A new session in `folder` running `program` with `args`, titled.
    std::function<void(W&, std::string program, std::vector<std::string> args, std::string title,
                       std::string folder, ui::Context<W>&)>
        open_shell;
    // The text into the selected run's live terminal: pasted now (true),
    // once the terminal takes the keyboard (false), or the refusal; none
    // without a live selected terminal.
    std::function<std::optional<std::expected<bool, std::string>>(W&, const std::string&,
                                                                  ui::Context<W>&)>
        paste;
  };

  template <class W>
  static void run(const std::string& id, const Host<W>& host, W& w, ui::Context<W>& cx) {
    auto snippet = store(cx.app()).find(id);
    if (!snippet || snippet->kind != Kind::Command) {
      host.say(w, "这条常用命令已经不在了。");
      cx.notify();
      return;
    }
    auto shell = platform::shell_command(platform::default_shell(), snippet->body);
    host.open_shell(w, std::move(shell.program), std::move(shell.args), snippet->title,
                    snippet->project, cx);
  }

  template <class W>
  static void paste(const std::string& id, const Host<W>& host, W& w, ui::Context<W>& cx) {
    auto snippet = store(cx.app()).find(id);
    if (!snippet || snippet->kind != Kind::Text) {
      host.say(w, "这条常用文字已经不在了。");
      cx.notify();
      return;
    }
    const auto pasted = host.paste(w, snippet->body, cx);
    if (!pasted)
      host.say(w, "请先打开一个正在运行的会话，再粘贴常用文字。");
    else if (!*pasted)
      host.say(w, pasted->error());
    else if (**pasted)
      host.say(w, fmt::format("已粘贴“{}”，按回车发送。", snippet->title));
    else
      host.say(w, fmt::format("“{}”会在终端拿到输入焦点后粘贴。", snippet->title));
    cx.notify();
  }
};

}  // namespace tarv::snippets
