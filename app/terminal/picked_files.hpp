#pragma once
// Picked files go into a running session's terminal as paths, typed at its
// prompt without pressing Enter, so the user can add words and send them
// to the agent. The picker answers later: the paste happens only into the
// very terminal view that was there when it opened. Nothing is kept
// between picks; the window lends its session list, its selected run, its
// live terminal views and its status line.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tarv/protocol/session_queries.hpp"
#include "tarv/ui/app.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app::terminal {

// "已粘贴 N 张图片路径，按回车发送。" when every path is a picture, else
// "已粘贴 N 个文件路径，按回车发送。".
std::string pasted_text(std::span<const std::filesystem::path> paths, std::size_t pasted);

struct PickedFiles {
  template <class W>
  struct Host {
    std::function<const std::vector<protocol::Session>&(const W&)> sessions;
    std::function<const std::optional<std::string>&(const W&)> selected_launch;
    std::function<std::optional<ui::Entity<TerminalView>>(const W&, const std::string&)> live_view;
    // The status line, a plain text.
    std::function<void(W&, std::string)> say;
  };

  // Asks for files to type into run `launch`'s terminal (the selected
  // run's when none is given); said when that run is not live or its
  // terminal not there yet.
  template <class W>
  static void pick(std::optional<std::string> launch, const Host<W>& host, W& w,
                   ui::Context<W>& cx);
  // The picker's answer for that run: pasted only into the same view.
  template <class W>
  static void paste(const std::string& launch, const ui::Entity<TerminalView>& view,
                    const std::vector<std::string>& paths, const Host<W>& host, W& w,
                    ui::Context<W>& cx);
};

template <class W>
void PickedFiles::pick(std::optional<std::string> launch, const Host<W>& host, W& w,
                       ui::Context<W>& cx) {
  const auto target = launch ? launch : host.selected_launch(w);
  const protocol::Session* s = nullptr;
  if (target)
    for (const auto& session : host.sessions(w))
      if (session.launch_id == *target) s = &session;
  const bool live =
      s && (s->phase == domain::LaunchPhase::Starting || s->phase == domain::LaunchPhase::Running);
  if (!live) {
    host.say(w, "请先打开一个正在运行的会话，再插入图片。");
    cx.notify();
    return;
  }
  auto view = host.live_view(w, *target);
  if (!view) {
    host.say(w, "目标终端尚未就绪，请稍后再试。");
    cx.notify();
    return;
  }
  auto self = cx.weak_entity();
  const auto* h = &host;
  cx.app().dialogs().pick_paths(
      {.files = true,
       .directories = false,
       .multiple = true,
       .prompt = "选择要发给 Agent 的图片或文件",
       .start_directory = {}},
      [self, h, launch = *target, view = *view](std::optional<std::vector<std::string>> paths) {
        if (!paths || paths->empty()) return;  // cancelled: nothing to say
        self.update([&](W& w, ui::Context<W>& cx) { paste(launch, view, *paths, *h, w, cx); });
      });
}

template <class W>
void PickedFiles::paste(const std::string& launch, const ui::Entity<TerminalView>& view,
                        const std::vector<std::string>& paths, const Host<W>& host, W& w,
                        ui::Context<W>& cx) {
  auto current = host.live_view(w, launch);
  if (!current || !(*current == view)) {
    host.say(w, "目标终端已关闭或切换，未粘贴所选文件。");
    cx.notify();
    return;
  }
  std::size_t pasted = 0;
  current->update([&](TerminalView& v, ui::Context<TerminalView>& vcx) {
    pasted = v.files_dropped(paths, vcx);
  });
  if (pasted == 0) return;
  std::vector<std::filesystem::path> picked(paths.begin(), paths.end());
  host.say(w, pasted_text(picked, pasted));
  cx.notify();
}

}  // namespace tarv::app::terminal
