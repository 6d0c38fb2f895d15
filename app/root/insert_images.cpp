// Picked files go into a running session's terminal as paths, typed at its
// prompt without pressing Enter, so the user can add words and send them
// to the agent. The picker answers later: the paste happens only into the
// very terminal view that was there when it opened.

#include <algorithm>

#include "navigation/selection.hpp"
#include "root/desktop.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app {

void Desktop::insert_images(std::optional<std::string> launch, ui::Context<Desktop>& cx) {
  const auto target = launch ? launch : selection_.launch();
  const protocol::Session* s =
      target ? selection::find_launch(connection_.data().sessions, *target) : nullptr;
  const bool live =
      s && (s->phase == domain::LaunchPhase::Starting || s->phase == domain::LaunchPhase::Running);
  if (!live) {
    status_ = "请先打开一个正在运行的会话，再插入图片。";
    status_tone_.reset();
    cx.notify();
    return;
  }
  auto view = live_.view(*target);
  if (!view) {
    status_ = "目标终端尚未就绪，请稍后再试。";
    status_tone_.reset();
    cx.notify();
    return;
  }
  auto self = cx.weak_entity();
  app_.dialogs().pick_paths(
      {.files = true,
       .directories = false,
       .multiple = true,
       .prompt = "选择要发给 Agent 的图片或文件",
       .start_directory = {}},
      [self, launch = *target, view = *view](std::optional<std::vector<std::string>> paths) {
        if (!paths || paths->empty()) return;  // cancelled: nothing to say
        self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
          d.paste_picked(launch, view, *paths, cx);
        });
      });
}

void Desktop::paste_picked(const std::string& launch,
                           const ui::Entity<terminal::TerminalView>& view,
                           const std::vector<std::string>& paths, ui::Context<Desktop>& cx) {
  auto current = live_.view(launch);
  if (!current || !(*current == view)) {
    status_ = "目标终端已关闭或切换，未粘贴所选文件。";
    status_tone_.reset();
    cx.notify();
    return;
  }
  std::size_t pasted = 0;
  current->update([&](terminal::TerminalView& v, ui::Context<terminal::TerminalView>& vcx) {
    pasted = v.files_dropped(paths, vcx);
  });
  if (pasted == 0) return;
  std::vector<std::filesystem::path> picked(paths.begin(), paths.end());
  status_ = folders::pasted_text(picked, pasted);
  status_tone_.reset();
  cx.notify();
}

}  // namespace tarv::app
