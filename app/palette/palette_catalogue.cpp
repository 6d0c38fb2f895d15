/*
 * Builds the rows of the palette's General and Agents modes from a read-only `Inputs`, then
 * filters and ranks them for a query. `catalogue` picks the builder for the mode and returns the
 * rows in the order they were appended. `items` takes that list, drops rows that `match_tier`
 * rejects and sorts the rest by section, match quality and original position. Each row carries the
 * command it stands for, so building rows changes nothing in the window. A row whose command can't
 * serve now stays listed with a reason in `blocked`.
 */
#include "palette/palette_catalogue.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "shell/text_fold.hpp"
#include "sidebar/triage.hpp"
#include "tarv/protocol/paths.hpp"
#include "tarv/text/utf8.hpp"
#include "tarv/text/white_space.hpp"

namespace tarv::app::palette {

namespace {

using namespace std::string_view_literals;
namespace cmd = commands;

// Set as the `blocked` reason of a handoff row whose target carries a hint, so the row explains
// itself and nothing is pasted.
constexpr std::string_view waiting_target =
    "目标 Agent 正在等你确认或选权限，先在它的终端里处理，没有粘贴。";

// The builders below test "live" separately as Starting or Running, so `!ended` is not the same as
// live: the stop row needs only the former, the restart row the latter.
bool ended(const protocol::Session& s) {
  return s.phase == domain::LaunchPhase::Exited || s.phase == domain::LaunchPhase::Stopped;
}

std::string tilde(const Inputs& in, std::string_view path) {
  return protocol::tilde(in.home, path);
}

// Fills the fields shared by all rows. Tone, hint, launcher and blocked keep their defaults, and
// callers set them afterwards where they apply.
Item row(std::string title, std::string detail, cmd::Command command, std::string_view section,
         std::string_view icon) {
  Item it;
  it.command = std::move(command);
  it.title = std::move(title);
  it.detail = std::move(detail);
  it.section = section;
  it.icon = icon;
  return it;
}

// A row without a detail text, so a query can match it by title alone unless the caller fills
// `detail` later.
Item action(std::string title, std::string_view icon, cmd::Command command,
            std::string_view section, std::optional<std::string> hint = std::nullopt) {
  Item it = row(std::move(title), {}, std::move(command), section, icon);
  it.hint = std::move(hint);
  return it;
}

// Lists the window's own sessions and, for a non-blank query, those the service search found. The
// list holds pointers into `in`, so nothing may alter its session lists until the rows are built.
void session_rows(std::string_view query, const Inputs& in, std::vector<Item>& out) {
  std::vector<const protocol::Session*> list;
  for (const auto& s : in.sessions) list.push_back(&s);
  std::vector<protocol::Session> extra;
  if (!text::trim_white_space(query).empty()) {
    for (const auto& f : in.found_sessions) {
      // A search result the window already lists is skipped by session id, so the same session
      // doesn't show up twice.
      bool known = std::any_of(in.sessions.begin(), in.sessions.end(),
                               [&](const auto& s) { return s.session_id == f.session_id; });
      if (!known && !f.details.archived) list.push_back(&f);
    }
  }
  std::erase_if(list, [](const protocol::Session* s) { return s->details.archived; });
  // Sorting comes before the cap below, so the sessions that survive it are the most recently
  // active ones.
  std::stable_sort(list.begin(), list.end(),
                   [](const auto* a, const auto* b) { return session_order(*a, *b); });
  // With a blank query at most 12 sessions that don't need the user are listed. Those that do are
  // neither counted nor cut: 15 plain sessions and 2 needing attention give 14 rows. A query lifts
  // the cap so that older sessions can be found.
  const bool capped = text::trim_white_space(query).empty();
  int plain = 0;
  for (const auto* s : list) {
    const bool needs = display::needs_you(*s);
    // This has to be `continue` and not `break`, because a session that needs the user may still
    // follow in activity order.
    if (!needs && capped && plain >= 12) continue;
    if (!needs) ++plain;
    auto sig = display::signal(*s, in.synced);
    Item it = row(activity::session_title(*s, in.launchers),
                  fmt::format("{} · {}", project_title(in.groups, s->cwd), sig.label),
                  cmd::SelectSession{s->launch_id}, needs ? "需要处理"sv : "会话"sv,
                  "icons/terminal.svg");
    it.tone = sig.tone;
    out.push_back(std::move(it));
  }
}

// The current terminal's selection handed to an agent of its project: one
// row per target the selection menu offers, with the same words; a target
// waiting for the user stays listed and says so instead of sending.
void handoff_rows(const Inputs& in, std::vector<Item>& out) {
  if (in.material.empty()) return;
  for (const auto& e : in.send_entries) {
    // An entry without a launch has no run to send to, so it gets no row.
    if (!e.launch) continue;
    Item it = row(e.label, e.detail, cmd::SendMaterial{*e.launch, in.material}, "当前会话",
                  "icons/arrow-up.svg");
    if (!e.icon.empty()) it.launcher = e.icon;
    if (e.hint) it.blocked = waiting_target;
    out.push_back(std::move(it));
  }
}

// Rows that act on the selected session, chosen by its phase, its archived flag and whether the
// wall is open. Each command stores the launch id, so it still names this session if the selection
// changes before it runs.
void current_session_rows(const Inputs& in, std::vector<Item>& out) {
  // An empty wall has no current session.
  if (!in.selected || (in.wall_open && !in.wall_has_layout)) return;
  const auto& s = *in.selected;
  out.push_back(
      action("重命名会话", "icons/pencil.svg", cmd::RenameSession{s.launch_id}, "当前会话"));
  out.push_back(
      action("在侧栏定位当前会话", "icons/sidebar.svg", cmd::RevealSelected{}, "当前会话"));
  if (display::needs_you(s))
    out.push_back(action("标为已读", "icons/check.svg", cmd::Acknowledge{s.launch_id}, "当前会话"));
  out.push_back(action("向右分屏…", "icons/split-right.svg", cmd::SplitNew{false}, "当前会话",
                       "split-right"));
  out.push_back(
      action("向下分屏…", "icons/split-down.svg", cmd::SplitNew{true}, "当前会话", "split-down"));
  // The wall rows appear only while the wall is closed, and just one of the two is offered,
  // depending on whether the session is already on it.
  if (!in.wall_open && !s.details.archived) {
    if (in.selected_on_wall)
      out.push_back(
          action("移出多项目分屏", "icons/wall.svg", cmd::WallRemove{s.launch_id}, "当前会话"));
    else
      out.push_back(
          action("加入多项目分屏", "icons/wall.svg", cmd::WallAdd{s.launch_id}, "当前会话"));
  }
  // Restart needs a live, unarchived session with a provider. A plain shell has no provider and so
  // gets no restart row, and its title never has to promise a resumed conversation.
  const bool live =
      s.phase == domain::LaunchPhase::Starting || s.phase == domain::LaunchPhase::Running;
  if (live && !s.details.archived && s.details.provider_id)
    out.push_back(
        action(s.details.can_resume ? "重启 Agent（接上原对话）" : "重启 Agent（开始新对话）",
               "icons/restore.svg", cmd::RestartSession{s.launch_id}, "当前会话"));
  if (!ended(s))
    out.push_back(action("停止会话…", "icons/stop.svg", cmd::StopSession{s.launch_id}, "当前会话"));
  if (ended(s)) {
    // The same command gets three titles: without a provider it is run again, a resumable
    // conversation is restored, and otherwise the title ends in an ellipsis because the way to
    // restore is still to be chosen.
    const char* restore = !s.details.provider_id ? "重新运行"
                          : s.details.can_resume ? "恢复会话"
                                                 : "恢复方式…";
    out.push_back(
        action(restore, "icons/restore.svg", cmd::RestoreSession{s.launch_id}, "当前会话"));
  }
  if (!s.details.archived)
    out.push_back(
        action("归档会话", "icons/archive.svg", cmd::ArchiveSession{s.launch_id}, "当前会话"));
  handoff_rows(in, out);
}

// Snippets of both kinds, followed by the row that manages them for the current folder. When
// snippets aren't offered, the whole section is left out, the managing row included.
void snippet_rows(const Inputs& in, std::vector<Item>& out) {
  if (!in.snippets_offered) return;
  const bool live = in.selected && (in.selected->phase == domain::LaunchPhase::Starting ||
                                    in.selected->phase == domain::LaunchPhase::Running);
  for (const auto& s : in.snippets) {
    // Only the first line is shown. Without a newline `find` gives `npos` and the whole body is
    // taken. A carriage return is dropped only when it came before a newline, so "ls\r\npwd" shows
    // as "ls".
    auto first_line = s.body.substr(0, s.body.find('\n'));
    if (s.body.find('\n') != std::string::npos && first_line.ends_with('\r')) first_line.pop_back();
    if (s.kind == snippets::Kind::Text) {
      Item it = row(s.title, "粘贴到当前终端 · " + first_line, cmd::PasteSnippet{s.id}, "常用",
                    "icons/paste.svg");
      // A text goes into the selected terminal and needs a live session there. A command snippet
      // opens a terminal of its own and is therefore never blocked.
      if (!live) it.blocked = "请先打开一个正在运行的会话，再粘贴常用文字。";
      out.push_back(std::move(it));
    } else {
      out.push_back(row(s.title, "新终端运行 · " + first_line, cmd::RunSnippet{s.id}, "常用",
                        "icons/terminal.svg"));
    }
  }
  if (in.snippets_offered)
    out.push_back(row("管理常用命令和文字…", {}, cmd::ManageSnippets{in.folder}, "常用",
                      "icons/settings.svg"));
}

// The window's operations, always listed, in their fixed order.
void operation_rows(const Inputs& in, std::vector<Item>& out) {
  constexpr auto ops = "操作"sv;
  out.push_back(action(in.wall_open ? "退出多项目分屏" : "多项目分屏", "icons/wall.svg",
                       cmd::ToggleWall{}, ops, "toggle-wall"));
  out.push_back(action("新建会话…", "icons/plus.svg", cmd::NewSession{}, ops, "new-session"));
  out.push_back(action("添加项目文件夹…", "icons/folder-plus.svg", cmd::AddWorkspace{}, ops,
                       "add-workspace"));
  out.push_back(action("打开项目内文件…", "icons/files.svg", cmd::AddFile{}, ops, "add-file"));
  Item images = action("插入图片到当前终端…", "icons/photo.svg", cmd::InsertImages{}, ops);
  images.detail = "选择本地图片或文件，将路径粘贴进当前终端（不自动回车）";
  const bool live = in.selected && (in.selected->phase == domain::LaunchPhase::Starting ||
                                    in.selected->phase == domain::LaunchPhase::Running);
  // The path is pasted into a running terminal, so a selected session that has ended blocks this
  // row too. The wide view below only needs a selected session, live or not.
  if (!live) images.blocked = "请先打开一个正在运行的会话，再插入图片。";
  out.push_back(std::move(images));
  Item wide = action("宽屏看终端／还原两侧栏", "icons/maximize.svg", cmd::ToggleTerminalWide{}, ops,
                     "zoom-pane");
  wide.detail = "临时收起左右栏，让终端拥有整窗宽度查看宽表格与长输出";
  if (!in.selected) wide.blocked = "请先打开一个会话终端，再切换宽屏。";
  out.push_back(std::move(wide));
  out.push_back(action("按文件名查找…", "icons/file.svg", cmd::FindFile{}, ops, "find-file"));
  out.push_back(
      action("在项目里搜索文字…", "icons/search.svg", cmd::SearchText{}, ops, "search-text"));
  out.push_back(action("文件面板", "icons/files.svg", cmd::ToggleFiles{}, ops, "toggle-files"));
  out.push_back(
      action("会话动态", "icons/activity.svg", cmd::ToggleActivity{}, ops, "toggle-activity"));
  out.push_back(
      action("显示／隐藏侧栏", "icons/sidebar.svg", cmd::ToggleSidebar{}, ops, "toggle-sidebar"));
  static constexpr std::string_view mode_names[] = {"自动", "左右双栏", "上下双区"};
  // Clamped because it indexes `mode_names`: a stored layout above 2 is treated as 2, stacked,
  // both in the text and in the check mark below.
  const auto current = std::min<std::size_t>(in.sidebar_layout, 2);
  Item toggle = action("切换侧栏布局（左右双栏／上下双区）", "icons/split-right.svg",
                       cmd::ToggleSidebarLayout{}, ops, "toggle-sidebar-layout");
  toggle.detail =
      fmt::format("当前模式：{} · 在左右双栏与上下双区之间快速切换", mode_names[current]);
  out.push_back(std::move(toggle));
  struct Layout {
    std::string_view title, description, icon;
  };
  // The position in this table is the mode number put into `SetSidebarLayout`, so the order must
  // stay automatic, side by side, stacked, in step with `mode_names`.
  static constexpr Layout layouts[] = {
      {"侧栏布局：自动（随窗口自适应）", "宽裕时左右双栏，开右侧栏或窄窗时自动切上下双区",
       "icons/sidebar.svg"},
      {"侧栏布局：左右双栏", "左侧项目列 + 右侧对话列（窗口过窄时仍自动兜底）",
       "icons/split-right.svg"},
      {"侧栏布局：上下双区", "上方项目区 + 下方对话区，为终端留出更多横向宽度",
       "icons/split-down.svg"},
  };
  for (std::size_t mode = 0; mode < std::size(layouts); ++mode) {
    const auto& l = layouts[mode];
    const bool on = mode == current;
    Item it = action(std::string(l.title), on ? "icons/check.svg"sv : l.icon,
                     cmd::SetSidebarLayout{static_cast<unsigned char>(mode)}, ops);
    it.detail = on ? fmt::format("当前生效 · {}", l.description) : std::string(l.description);
    out.push_back(std::move(it));
  }
  out.push_back(action("恢复默认侧栏尺寸", "icons/restore.svg", cmd::ResetSidebarSizes{}, ops));
  out.push_back(action("已归档会话", "icons/archive.svg", cmd::ToggleArchived{}, ops));
  // No folder is given, so this covers the ended sessions of every folder.
  out.push_back(action("归档全部已结束会话", "icons/archive.svg", cmd::ArchiveEnded{}, ops));
  out.push_back(action("设置", "icons/settings.svg", cmd::OpenSettings{}, ops, "settings"));
  out.push_back(action("同步会话", "icons/sync.svg", cmd::RefreshSessions{}, ops));
  out.push_back(action("重新连接后台", "icons/connect.svg", cmd::Reconnect{}, ops));
  out.push_back(action("系统权限与后台服务", "icons/shield.svg", cmd::ShowPermissions{}, ops));
  out.push_back(action("重启后台服务…", "icons/restore.svg", cmd::RestartCore{}, ops));
  out.push_back(
      action("完全退出（含后台服务）…", "icons/stop.svg", cmd::QuitAll{}, ops, "quit-all"));
}

// The order of these calls is what `catalogue` returns. In `items` it only breaks ties, since the
// section rank decides first: project rows are appended after snippets, and would rank after them
// anyway.
void general(std::string_view query, const Inputs& in, std::vector<Item>& out) {
  session_rows(query, in, out);
  current_session_rows(in, out);
  snippet_rows(in, out);
  for (const auto& g : in.groups) {
    out.push_back(row(g.name.empty() ? g.folder : g.name, tilde(in, g.folder),
                      cmd::SelectProject{g.folder}, "项目", "icons/folder.svg"));
  }
  operation_rows(in, out);
}

// Whether a command launcher starts the window's default command: named
// the same, or naming the same program by another path (the service
// reports the program it found, "/usr/bin/bash", for a "/bin/bash" that is
// the same file), so the shell is not listed twice.
bool starts_default_command(const api::Launcher& l, const std::string& path,
                            const std::string& default_command) {
  // Plain text equality comes first and also covers bare names such as "bash", which the file
  // comparison below doesn't handle.
  if (path == default_command || l.command == default_command) return true;
  // A relative path would be resolved against this process's working directory, so only absolute
  // ones are compared as files. The empty checks must come before `front()`, which is undefined on
  // an empty string.
  if (path.empty() || default_command.empty() || path.front() != '/' ||
      default_command.front() != '/')
    return false;
  std::error_code ec;
  // `equivalent` compares the files themselves, following symbolic links. With the error code
  // overload a missing file gives false here instead of throwing.
  return std::filesystem::equivalent(path, default_command, ec) && !ec;
}

// Sorts launchers into agents, plain commands and missing ones, then appends the groups in that
// order. The counts of missing launchers are kept even when their rows are not shown, because the
// settings rows at the end report them.
void agents(std::string_view query, const Inputs& in, std::vector<Item>& out) {
  std::vector<Item> agent_rows, command_rows, missing_rows;
  bool default_listed = false;
  std::size_t missing_agents = 0, missing_launchers = 0;
  const bool searched = !text::trim_white_space(query).empty();
  for (const auto& l : in.launchers) {
    // Not listed until the service has said whether it can start: a
    // snapshot's definitions alone would read every launcher, the shell
    // too, as not installed.
    if (!l.visible || l.unchecked) continue;
    // The path the service found is preferred; until there is one, the configured command stands
    // in for it.
    const std::string& path = l.executable ? *l.executable : l.command;
    if (!l.installed) {
      // The conditional yields one of the two counters itself, and that one is incremented. It
      // runs before the query check so that the totals don't depend on what was typed.
      ++(l.provider_id ? missing_agents : missing_launchers);
      // Launchers that cannot start are listed only for a query, each
      // pointing to where it can be put right.
      if (!searched) continue;
      Item it = l.provider_id
                    ? row(l.title, fmt::format("未检测到 {} · 前往设置安装", tilde(in, path)),
                          cmd::ShowIntegrations{true}, "未安装", "icons/terminal.svg")
                    : row(l.title, fmt::format("未检测到 {} · 前往启动项核对路径", tilde(in, path)),
                          cmd::ShowLaunchers{}, "未安装", "icons/terminal.svg");
      it.launcher = l.id;
      missing_rows.push_back(std::move(it));
      continue;
    }
    Item it = row(l.title, tilde(in, path), cmd::StartSession{l.id},
                  l.provider_id ? "Agent"sv : "终端与命令"sv, "icons/terminal.svg");
    it.launcher = l.id;
    if (!l.provider_id) {
      // Only an installed launcher without a provider can set this. If none matches, the default
      // command gets its own row below, so it can always be started from this list.
      if (starts_default_command(l, path, in.default_command)) default_listed = true;
      command_rows.push_back(std::move(it));
    } else {
      agent_rows.push_back(std::move(it));
    }
  }
  for (auto& r : agent_rows) out.push_back(std::move(r));
  for (auto& r : command_rows) out.push_back(std::move(r));
  if (!default_listed) {
    // An empty `StartSession` names no launcher and so runs the window's default command.
    out.push_back(row("当前命令", tilde(in, in.default_command), cmd::StartSession{}, "终端与命令",
                      "icons/terminal.svg"));
  }
  for (auto& r : missing_rows) out.push_back(std::move(r));
  // This row is always present. With agents missing it shows their number and opens the settings
  // focused on them; with none missing it opens them plainly.
  out.push_back(row("安装或管理 Agent…",
                    missing_agents
                        ? fmt::format("还有 {} 个未安装 · 设置 › AI 助手", missing_agents)
                        : std::string("设置 › AI 助手"),
                    cmd::ShowIntegrations{missing_agents != 0}, "设置", "icons/connect.svg"));
  if (missing_launchers)
    out.push_back(
        row("管理启动项…",
            fmt::format("还有 {} 个自定义启动项未检测到可执行文件 · 设置 › 启动项与常用命令",
                        missing_launchers),
            cmd::ShowLaunchers{}, "设置", "icons/terminal.svg"));
}

}  // namespace

std::string_view placeholder(PaletteMode mode) {
  switch (mode) {
    case PaletteMode::General: return "搜索会话、项目和命令…";
    case PaletteMode::Agents: return "选择要启动的 Agent…";
    case PaletteMode::FileName: return "按文件名查找，可以跳着输入…";
    case PaletteMode::FileText: return "在项目文件里查找文字…";
  }
  // Reached only for a value outside the enumerators. The switch has no default, so compilers can
  // warn when a new mode is left out.
  return "";
}

std::string_view list_label(PaletteMode mode) {
  switch (mode) {
    case PaletteMode::General: return "搜索结果";
    case PaletteMode::Agents: return "可启动的 Agent";
    case PaletteMode::FileName: return "匹配的文件";
    case PaletteMode::FileText: return "匹配的行";
  }
  return "";
}

// Rates how well a row matches, lower being better: 0 title prefix or empty query, 1 inside the
// title, 2 the query's characters in order within the title, 3 inside the detail, nothing for no
// match. `q` must already be folded, because only the title and detail are lowered here.
std::optional<int> match_tier(std::u32string_view q, std::string_view title,
                              std::string_view detail) {
  if (q.empty()) return 0;
  auto t = text_fold::lower(title);
  if (t.starts_with(q)) return 0;
  if (text_fold::contains(t, q)) return 1;
  std::size_t at = 0;
  bool all = true;
  // Each character is searched for after the previous hit, so a repeated one needs its own
  // occurrence. For "new session" the query "nss" hits positions 0, 4 and 6 and gives tier 2,
  // while "nws" followed by "x" fails. White space in the query is ignored here.
  for (char32_t c : q) {
    if (text::is_white_space(c)) continue;
    auto found = t.find(c, at);
    if (found == std::u32string::npos) {
      all = false;
      break;
    }
    at = found + 1;
  }
  if (all) return 2;
  if (text_fold::contains(text_fold::lower(detail), q)) return 3;
  return std::nullopt;
}

// Position of a section in the list. The texts must equal the section strings given to `row` and
// `action` exactly; one that isn't in the table gets 10 and sorts last.
int section_rank(std::string_view section) {
  static constexpr std::string_view order[] = {"需要处理", "会话",  "当前会话",   "常用",   "项目",
                                               "操作",     "Agent", "终端与命令", "未安装", "设置"};
  // The bound repeats the size of `order`, so a new section needs both changed.
  for (int i = 0; i < 10; ++i)
    if (order[i] == section) return i;
  return 10;
}

std::string project_title(std::span<const sidebar::ProjectGroup> groups, std::string_view path) {
  // A group whose name is empty or merely repeats the path doesn't count as named, and the
  // folder's last component is used instead.
  for (const auto& g : groups)
    if (g.folder == path && !g.name.empty() && g.name != path) return g.name;
  // "/home/u/app" gives "app". A path ending in a slash, or the root, has an empty file name, and
  // the full path is returned, as it is when the name isn't valid UTF-8.
  auto name = std::filesystem::path(std::string(path)).filename().string();
  if (!name.empty() && text::is_valid_utf8(name)) return name;
  return std::string(path);
}

// Newest activity first, then newest start, with sessions lacking a time placed after those that
// have one. The launch id settles what remains, so the order doesn't shift between redraws when
// times are equal.
bool session_order(const protocol::Session& a, const protocol::Session& b) {
  auto ta = display::activity_ms(a), tb = display::activity_ms(b);
  // Presence is compared before the values: once it is equal, testing `ta` alone shows that both
  // can be dereferenced.
  if (ta.has_value() != tb.has_value()) return ta.has_value();
  if (ta && *ta != *tb) return *ta > *tb;
  const auto& sa = a.details.started_at_ms;
  const auto& sb = b.details.started_at_ms;
  if (sa.has_value() != sb.has_value()) return sa.has_value();
  if (sa && *sa != *sb) return *sa > *sb;
  return a.launch_id < b.launch_id;
}

// The file modes get an empty list here, as their rows don't come from the window's lists.
std::vector<Item> catalogue(PaletteMode mode, std::string_view query, const Inputs& in) {
  std::vector<Item> out;
  if (mode == PaletteMode::General) general(query, in, out);
  if (mode == PaletteMode::Agents) agents(query, in, out);
  return out;
}

// The section outweighs the quality of the match: a loose match among sessions (rank 1) stays
// above a title prefix match among operations (rank 5). Within a section the better tier wins, and
// equal tiers keep the catalogue's order, such as the activity order of sessions.
std::vector<Item> items(PaletteMode mode, std::string_view query, const Inputs& in) {
  auto rows = catalogue(mode, query, in);
  auto q = text_fold::query(query);
  struct Ranked {
    int rank, tier;
    std::size_t index;
  };
  std::vector<std::pair<Ranked, Item>> kept;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto tier = match_tier(q, rows[i].title, rows[i].detail);
    if (!tier) continue;
    kept.push_back({{section_rank(rows[i].section), *tier, i}, std::move(rows[i])});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
    return std::tie(a.first.rank, a.first.tier, a.first.index) <
           std::tie(b.first.rank, b.first.tier, b.first.index);
  });
  std::vector<Item> out;
  for (auto& [_, item] : kept) out.push_back(std::move(item));
  return out;
}

// Keeps the selection on a row when the list shrinks: 5 with 3 rows becomes 2. An empty list gives
// 0, which is then no valid index, and the early test also keeps `rows - 1` from wrapping.
std::size_t clamp_selection(std::size_t selected, std::size_t rows) {
  return rows == 0 ? 0 : std::min(selected, rows - 1);
}

// Finds the row for the nth quick launch, counted from 0, so 0 to 8 are accepted. Only unblocked
// rows that start a session count, the default command's row among them, and the result is an
// index into `rows`. If rows 0 and 2 can start a session and row 1 can't, n = 1 gives 2.
std::optional<std::size_t> quick_launch_index(std::span<const Item> rows, std::size_t n) {
  if (n > 8) return std::nullopt;
  std::size_t seen = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!std::holds_alternative<commands::StartSession>(rows[i].command) || rows[i].blocked)
      continue;
    // `seen` goes up for each startable row, whether or not it is the one wanted. With fewer than
    // n + 1 of them the loop ends and nothing is returned.
    if (seen++ == n) return i;
  }
  return std::nullopt;
}

}  // namespace tarv::app::palette
