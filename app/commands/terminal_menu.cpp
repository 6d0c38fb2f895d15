/*
 * Builds the rows of the terminal's two context menus from callbacks the caller supplies.
 * `terminal_menu` puts the rows of the link, if there is one, above the fixed terminal rows;
 * `selection_menu` puts a copy row above one row per send entry. Both make their plain rows with
 * `entry`, which accepts an empty callback, and the send targets take their dots from `dot_tone`.
 */
#include "commands/terminal_menu.hpp"

namespace tarv::app::commands {

namespace {

// An empty `act` still gives a row that does nothing when chosen; calling an empty std::function
// would throw.
ui::ContextMenuItem entry(std::string label, const char* icon, std::function<void()> act) {
  auto row = ui::ContextMenuItem::item(std::move(label), [act] {
    if (act) act();
  });
  row.icon = icon;
  return row;
}

}  // namespace

ui::DotTone dot_tone(protocol::Tone tone) {
  switch (tone) {
    case protocol::Tone::Attention: return ui::DotTone::Attention;
    case protocol::Tone::Working: return ui::DotTone::Working;
    case protocol::Tone::Done: return ui::DotTone::Done;
    case protocol::Tone::Failed: return ui::DotTone::Failed;
    case protocol::Tone::Idle:
    case protocol::Tone::Muted: break;
  }
  return ui::DotTone::None;
}

std::vector<ui::ContextMenuItem> terminal_menu(const TerminalMenuActions& a) {
  std::vector<ui::ContextMenuItem> out;
  // `l` stays in scope for the else branch, which is therefore reached with a local path or with
  // no link at all.
  if (const auto& l = a.link; l && l->url) {
    out.push_back(entry("打开链接", "icons/open.svg", l->open));
    out.push_back(entry("复制链接", "icons/copy.svg", l->copy));
    out.push_back(ui::ContextMenuItem::separator());
  } else if (l) {
    // A path outside the project loses just this row; revealing and copying it remain.
    if (l->in_project)
      out.push_back(entry(l->is_dir ? "在右侧文件树定位" : "在右侧打开文件",
                          "icons/panel-right.svg", l->open));
    out.push_back(entry("在文件管理器中显示", "icons/reveal.svg", l->reveal));
    out.push_back(entry("复制路径", "icons/copy.svg", l->copy));
    out.push_back(ui::ContextMenuItem::separator());
  }
  out.push_back(entry("粘贴", "icons/paste.svg", a.paste));
  out.push_back(entry("插入图片…", "icons/photo.svg", a.insert_images));
  auto find = entry("在终端中查找…", "icons/search.svg", a.find);
  find.hint = a.find_key;
  out.push_back(std::move(find));
  out.push_back(ui::ContextMenuItem::separator());
  out.push_back(entry(a.wide ? "退出终端宽屏" : "宽屏看终端", "icons/maximize.svg", a.toggle_wide));
  return out;
}

std::vector<ui::ContextMenuItem> selection_menu(
    std::span<const operations::SendEntry> entries, const std::function<void()>& copy,
    const std::function<void(const std::string& launch)>& send) {
  std::vector<ui::ContextMenuItem> out;
  out.push_back(entry("拷贝", "icons/copy.svg", copy));
  out.push_back(ui::ContextMenuItem::separator());
  for (const auto& e : entries) {
    // Without a launch there is nothing to send to, so the label becomes a note.
    if (!e.launch) {
      out.push_back(ui::ContextMenuItem::note(e.label));
      continue;
    }
    // A target waiting for the user stays listed with its state and dot,
    // and cannot be chosen.
    std::function<void()> choose;
    // The launch is copied into the closure, which may run after `entries` is gone.
    if (!e.hint)
      choose = [send, launch = *e.launch] {
        if (send) send(launch);
      };
    out.push_back(ui::ContextMenuItem::target(e.label, e.icon, e.detail, dot_tone(e.tone),
                                              std::move(choose)));
  }
  return out;
}

}  // namespace tarv::app::commands
