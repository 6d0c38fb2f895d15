#pragma once
// The wide-terminal mode: both side panels give their room to the panes.
// It needs a terminal to widen (a selected run, or the wall); the pages
// that cover the panes, and the widened files panel, close when it turns
// on. The files and changes panels are shown and hidden by their keys: a
// key closes its panel only while it is in sight; asked for while a page
// or the wide terminal covers the panes, the panel shows and what covered
// it gives way, rather than closing one that was kept out of view. A panel
// belongs to a project: without one the key asks for a folder, and the
// empty wall has none to show. The window keeps the mode's flag and lends
// it with its pages, its right panel, its folder chooser and its status
// line.

#include <functional>
#include <string>
#include <string_view>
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
    // Whether a page covers the panes (the settings, the archived sessions).
    std::function<bool(const W&)> pages_shown;
    // Whether the multi-project wall is open without a session in it.
    std::function<bool(const W&)> wall_empty;
    // Whether the window stands in a project whose panel it can show (a
    // known place, or a selected session's folder), and asking for one.
    std::function<bool(const W&)> has_project;
    std::function<void(W&, ui::Context<W>&)> choose_project;
  };

  static constexpr std::string_view wall_files_text =
      "多项目分屏还没有会话，请先拖入会话再查看项目文件。";
  static constexpr std::string_view wall_changes_text =
      "多项目分屏还没有会话，请先拖入会话再查看改动。";
  static constexpr std::string_view no_project_files_text =
      "请先选择项目文件夹，再打开该项目的文件。";
  static constexpr std::string_view no_project_changes_text =
      "请先选择项目文件夹，再看该项目的改动。";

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
    const bool files = panel == panes::RightPanel::Files;
    if (host.wall_empty(w)) {
      host.warn(w, std::string(files ? wall_files_text : wall_changes_text));
      return cx.notify();
    }
    const auto& right = host.right_panel(w);
    const bool covered = host.pages_shown(w) || host.wide(w);
    if (!covered && right.read().current() == panel) {
      right.update([](RightPanelView& r, auto& rcx) {
        r.narrow_files(rcx);
        r.close(rcx);
      });
      return cx.notify();
    }
    if (!host.has_project(w)) {
      host.warn(w, std::string(files ? no_project_files_text : no_project_changes_text));
      host.choose_project(w, cx);
      return cx.notify();
    }
    host.close_pages(w);
    host.wide(w) = false;
    right.update([&](RightPanelView& r, auto& rcx) {
      // The changes panel stands in its column: a widened files page
      // would keep covering the panes beside it.
      if (!files) r.narrow_files(rcx);
      r.show(panel, rcx);
    });
    cx.notify();
  }
};

}  // namespace tarv::app::files
