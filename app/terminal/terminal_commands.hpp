#pragma once
// The terminal menu's clipboard paste and find bar as window commands: they
// act on run `launch`'s live terminal view, and a run whose terminal is not
// there yet is said in the status line instead of doing nothing. Nothing is
// kept; the window lends its live terminal views and its status line.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tarv/ui/app.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app::terminal {

inline constexpr std::string_view terminal_not_ready_text = "目标终端尚未就绪，请稍后再试。";

struct TerminalCommands {
  template <class W>
  struct Host {
    std::function<std::optional<ui::Entity<TerminalView>>(const W&, const std::string&)> live_view;
    // The status line, a plain text.
    std::function<void(W&, std::string)> say;
  };

  // The clipboard pasted into the run's terminal.
  template <class W>
  static void paste(const std::string& launch, const Host<W>& host, W& w, ui::Context<W>& cx) {
    with_view(launch, host, w, cx,
              [](TerminalView& v, ui::Context<TerminalView>& vcx) { v.paste_clipboard(vcx); });
  }
  // The run's terminal opens its find bar.
  template <class W>
  static void find(const std::string& launch, const Host<W>& host, W& w, ui::Context<W>& cx) {
    with_view(launch, host, w, cx,
              [](TerminalView& v, ui::Context<TerminalView>& vcx) { v.open_search(vcx); });
  }

 private:
  template <class W, class F>
  static void with_view(const std::string& launch, const Host<W>& host, W& w, ui::Context<W>& cx,
                        F&& f) {
    auto view = host.live_view(w, launch);
    if (!view) {
      host.say(w, std::string(terminal_not_ready_text));
      cx.notify();
      return;
    }
    view->update(std::forward<F>(f));
  }
};

}  // namespace tarv::app::terminal
