#pragma once
// What the window does with the events of a pane's terminal view: a
// submitted prompt is noted for the turn log, a focused view selects its
// run, a clicked path opens beside the terminal, a press marks the run
// read, the two context clicks open their menus, and the failures the view
// reports are said on the status line. The window lends the steps.

#include <fmt/format.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "tarv/ui/app.hpp"
#include "terminal/terminal_event.hpp"

namespace tarv::app::terminal {

struct EventRoute {
  template <class W>
  struct Host {
    std::function<void(W&, const std::string& launch, std::string_view text)> prompt;
    // The status line's text.
    std::function<void(W&, std::string)> say;
    std::function<const std::optional<std::string>&(const W&)> selected_launch;
    // Selects the run and asks for its terminal to take the keyboard.
    std::function<void(W&, const std::string&, ui::Context<W>&)> select_run;
    std::function<void(W&, const std::string& launch, const terminal_event::OpenPath&,
                       ui::Context<W>&)>
        open_path;
    std::function<void(W&, const std::string&, ui::Context<W>&)> interacted;
    // Whether the window stopped making the run's view again by itself.
    std::function<bool(const W&, const std::string&)> given_up;
    std::function<void(W&, const std::string&, const std::string& text, ui::Point, ui::Context<W>&)>
        selection_menu;
    std::function<void(W&, const std::string&, ui::Point, const std::optional<links::TerminalLink>&,
                       ui::Context<W>&)>
        context_menu;
  };

  template <class W>
  static void handle(const std::string& launch, const TerminalEvent& event, const Host<W>& host,
                     W& w, ui::Context<W>& cx) {
    namespace te = terminal_event;
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, te::PromptSubmitted>) {
            host.prompt(w, launch, e.text);
          } else if constexpr (std::is_same_v<E, te::PrefillFailed>) {
            host.say(w, fmt::format("命令没有写进终端（终端没有准备好或没有拿到输入焦点），"
                                    "可以自己输入：{}",
                                    e.text));
            cx.notify();
          } else if constexpr (std::is_same_v<E, te::InputRejected>) {
            host.say(w, "CLI 暂未读取输入，这次输入或粘贴没有完整送达；等它处理完后再重试。");
            cx.notify();
          } else if constexpr (std::is_same_v<E, te::Selected>) {
            if (host.selected_launch(w) == launch) return;
            host.select_run(w, launch, cx);
            cx.notify();
          } else if constexpr (std::is_same_v<E, te::OpenPath>) {
            // Paths open in the files panel beside the terminal.
            host.open_path(w, launch, e, cx);
          } else if constexpr (std::is_same_v<E, te::Interacted>) {
            host.interacted(w, launch, cx);
          } else if constexpr (std::is_same_v<E, te::RebuildNeeded> ||
                               std::is_same_v<E, te::StreamLost>) {
            if (host.given_up(w, launch)) {
              host.say(w, "原终端连续重建失败；已停止自动尝试，可切换会话后明确重试。");
              cx.notify();
            }
          } else if constexpr (std::is_same_v<E, te::SelectionMenu>) {
            host.selection_menu(w, launch, e.text, e.position, cx);
          } else if constexpr (std::is_same_v<E, te::ContextMenu>) {
            host.context_menu(w, launch, e.position, e.link, cx);
          }
        },
        event);
  }
};

}  // namespace tarv::app::terminal
