// What the window does with the events of a pane's terminal view.
#include <fmt/format.h>

#include "root/desktop.hpp"

namespace tarv::app {

namespace te = terminal::terminal_event;

// Returns a handler that captures nothing, sorts each terminal event by its type at compile time,
// and passes it to a Desktop method or turns it into a status line. The launch names the terminal
// it came from, which need not be the selected one. An event type without a branch is passed over
// with no build error.
panes::LiveTerminals::Handler<Desktop> Desktop::turn_events() {
  return [](Desktop& d, const std::string& launch, const terminal::TerminalEvent& event,
            ui::Context<Desktop>& cx) {
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, te::PromptSubmitted>) {
            d.note_prompt(launch, e.text);
          } else if constexpr (std::is_same_v<E, te::PrefillFailed>) {
            // The text is repeated in the message so the user can still type it by hand.
            d.status_ = fmt::format(
                "命令没有写进终端（终端没有准备好或没有拿到输入焦点），可以自己输入：{}", e.text);
            cx.notify();
          } else if constexpr (std::is_same_v<E, te::InputRejected>) {
            d.status_ = "CLI 暂未读取输入，这次输入或粘贴没有完整送达；等它处理完后再重试。";
            cx.notify();
          } else if constexpr (std::is_same_v<E, te::Selected>) {
            // An event from the run already selected stops here, with no new focus request or
            // redraw.
            if (d.selection_.launch() == launch) return;
            d.select_launch(launch, cx);
            d.focus_terminal_ = true;
            cx.notify();
          } else if constexpr (std::is_same_v<E, te::OpenPath>) {
            // Paths open in the files panel beside the terminal.
            d.run_command(commands::OpenTerminalPath{launch, e.path, e.line, e.is_dir}, cx);
          } else if constexpr (std::is_same_v<E, te::Interacted>) {
            d.read_by_interaction(launch, cx);
          } else if constexpr (std::is_same_v<E, te::RebuildNeeded> ||
                               std::is_same_v<E, te::StreamLost>) {
            // Either loss stays silent until this launch has been given up.
            if (d.live_.given_up(launch)) {
              d.status_ = "原终端连续重建失败；已停止自动尝试，可切换会话后明确重试。";
              cx.notify();
            }
          } else if constexpr (std::is_same_v<E, te::SelectionMenu>) {
            d.open_selection_menu(launch, e.text, e.position, cx);
          } else if constexpr (std::is_same_v<E, te::ContextMenu>) {
            d.open_terminal_menu(launch, e.position, e.link, cx);
          }
        },
        event);
  };
}

}  // namespace tarv::app
