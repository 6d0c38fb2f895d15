#pragma once
// The wide-terminal mode: both side panels give their room to the panes.
// It needs a terminal to widen (a selected run, or the wall); the pages
// that cover the panes, and the widened files panel, close when it turns
// on. A right panel asked for while the terminal is wide ends the mode and
// shows that panel, rather than closing one the mode kept out of view. The
// window keeps the mode's flag and lends it with its pages, its right
// panel and its status line.

#include <functional>
#include <string>
#include <utility>

#include "files/right_panel_view.hpp"
#include "panes/side_panels.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::app::files {

struct WideTerminal {
  template <class W>
  struct Host {
    std::function<bool&(W&)> wide;
    // Whether there is a terminal to widen.
    std::function<bool(const W&)> has_terminal;
    // The pages over the panes close (the settings, the archived sessions).
    std::function<void(W&)> close_pages;
    std::function<const ui::Entity<RightPanelView>&(const W&)> right_panel;
    // Asks for the selected terminal to take the keyboard.
    std::function<void(W&)> focus_terminal;
    std::function<void(W&, std::string)> warn;
  };

  template <class W>
  static void toggle(const Host<W>& host, W& w, ui::Context<W>& cx) {
    auto& wide = host.wide(w);
    if (!wide && !host.has_terminal(w)) {
      host.warn(w, "请先打开一个会话终端，再切换宽屏。");
      cx.notify();
      return;
    }
    wide = !wide;
    if (wide) {
      host.close_pages(w);
      host.right_panel(w).update([](RightPanelView& r, auto& rcx) { r.narrow_files(rcx); });
    }
    host.focus_terminal(w);
    cx.notify();
  }

  template <class W>
  static void toggle_panel(panes::RightPanel panel, const Host<W>& host, W& w, ui::Context<W>& cx) {
    const bool was_wide = std::exchange(host.wide(w), false);
    host.right_panel(w).update([&](RightPanelView& r, auto& rcx) {
      if (!was_wide || r.current() != panel) r.toggle(panel, rcx);
    });
    cx.notify();
  }
};

}  // namespace tarv::app::files
