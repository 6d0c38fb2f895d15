// The wide-terminal mode: both side panels give their room to the panes.
// It needs a terminal to widen (a selected run, or the wall); pages that
// cover the panes, and the widened files panel, close when it turns on.
#include "root/desktop.hpp"

namespace tarv::app {

void Desktop::toggle_terminal_wide(ui::Context<Desktop>& cx) {
  if (!terminal_wide_ && !selection_.launch() && !panes_.boards.wall_open) {
    set_notice(status::NoticeTone::Warning, "请先打开一个会话终端，再切换宽屏。");
    cx.notify();
    return;
  }
  terminal_wide_ = !terminal_wide_;
  if (terminal_wide_) {
    settings_scene_.close();
    archived_open_ = false;
    right_panel_.update([](files::RightPanelView& r, auto& rcx) { r.narrow_files(rcx); });
  }
  focus_terminal_ = true;
  cx.notify();
}

// A right panel asked for while the terminal is wide ends the mode and
// shows that panel, rather than closing one the mode kept out of view.
void Desktop::toggle_right_panel(panes::RightPanel panel, ui::Context<Desktop>& cx) {
  const bool was_wide = std::exchange(terminal_wide_, false);
  right_panel_.update([&](files::RightPanelView& r, auto& rcx) {
    if (!was_wide || r.current() != panel) r.toggle(panel, rcx);
  });
  cx.notify();
}

}  // namespace tarv::app
