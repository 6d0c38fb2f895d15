#include "commands/session_menu.hpp"

#include <fmt/format.h>

#include "tarv/display/sidebar_projection.hpp"

namespace tarv::app::commands {

namespace {

bool ended(const protocol::Session& s) {
  return s.phase == domain::LaunchPhase::Exited || s.phase == domain::LaunchPhase::Stopped;
}

bool live(const protocol::Session& s) {
  return s.phase == domain::LaunchPhase::Starting || s.phase == domain::LaunchPhase::Running;
}

}  // namespace

std::vector<Entry> pane_entries(const protocol::Session& s, const PanePlace& p) {
  std::vector<Entry> out;
  const auto& launch = s.launch_id;
  const bool archived = s.details.archived;
  const bool empty_wall = p.wall_open && !p.wall_has_layout;
  const bool can_split = p.any_selected && !empty_wall && !archived;
  if (can_split && !p.in_layout && !p.is_selected && (p.wall_open || p.same_project)) {
    out.push_back(item("在右侧分屏打开", "icons/split-right.svg", SplitWith{launch, false}));
    out.push_back(item("在下方分屏打开", "icons/split-down.svg", SplitWith{launch, true}));
  }
  if (p.in_layout)
    out.push_back(
        item(p.wall_open ? "移出多项目分屏" : "关闭分屏", "icons/close.svg", ClosePane{launch}));
  if (!archived && (!p.wall_open || empty_wall)) {
    if (p.on_wall)
      out.push_back(item("移出多项目分屏", "icons/wall.svg", WallRemove{launch}));
    else
      out.push_back(item("加入多项目分屏", "icons/wall.svg", WallAdd{launch}));
  }
  return out;
}

std::vector<Entry> session_entries(const protocol::Session& s) {
  std::vector<Entry> out;
  const auto& launch = s.launch_id;
  const auto& d = s.details;
  const bool needs = display::needs_you(s);
  if (needs) out.push_back(item("标为已读", "icons/check.svg", Acknowledge{launch}));
  out.push_back(item("重命名…", "icons/pencil.svg", RenameSession{launch}));
  if (!d.archived) {
    out.push_back(MenuSeparator{});
    out.push_back(item(d.pinned ? "取消置顶" : "置顶", "icons/pin.svg",
                       Organize{launch, 0, static_cast<unsigned char>(d.pinned ? 0 : 1)}));
    if (d.marked_unread)
      out.push_back(item("标为已读", "icons/check.svg", Organize{launch, 1, 0}));
    else if (!needs)
      out.push_back(item("标为未读", "icons/eye.svg", Organize{launch, 1, 1}));
    if (!d.stashed)
      out.push_back(item("暂时隐藏（后台继续）", "icons/fold.svg", Organize{launch, 2, 3}));
    else
      out.push_back(item("放回列表", "icons/fold.svg", Organize{launch, 3, 0}));
    out.push_back(item("稍后提醒…", "icons/bell.svg", RemindMenu{launch}));
  }
  out.push_back(MenuSeparator{});
  out.push_back(item("复制项目路径", "icons/copy.svg", CopyProjectPath{s.cwd}));
  out.push_back(item("在文件管理器中显示", "icons/reveal.svg", RevealInFinder{s.cwd}));
  out.push_back(MenuSeparator{});
  if (ended(s)) {
    const char* label = !d.provider_id ? "重新运行" : d.can_resume ? "恢复会话" : "恢复方式…";
    out.push_back(item(label, "icons/restore.svg", RestoreSession{launch}));
  }
  if (live(s) && !d.archived && d.provider_id)
    out.push_back(item(d.can_resume ? "重启 Agent（接上原对话）" : "重启 Agent（开始新对话）",
                       "icons/restore.svg", RestartSession{launch}));
  if (!d.archived)
    out.push_back(item("归档（保留记录）", "icons/archive.svg", ArchiveSession{launch}));
  if (!ended(s)) out.push_back(danger_item("结束运行…", "icons/stop.svg", StopSession{launch}));
  return out;
}

std::vector<Entry> session_menu(const protocol::Session& session, const PanePlace& place) {
  auto out = pane_entries(session, place);
  if (!out.empty()) out.push_back(MenuSeparator{});
  for (auto& e : session_entries(session)) out.push_back(std::move(e));
  return out;
}

std::vector<Entry> picked_rows_menu(const std::vector<std::string>& launches) {
  const auto n = launches.size();
  return {item(fmt::format("归档 {} 个会话（保留记录）", n), "icons/archive.svg",
               ArchiveMany{launches}),
          item(fmt::format("暂时隐藏 {} 个（后台继续）", n), "icons/fold.svg", StashMany{launches}),
          MenuSeparator{}, item("取消选择", "icons/close.svg", ClearPicks{})};
}

}  // namespace tarv::app::commands
