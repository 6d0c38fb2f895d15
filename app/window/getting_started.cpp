/*
 * Builds what a pane draws in place of a terminal. empty_case reduces the inputs to one case,
 * empty_text gives that case its icon and words, and terminal_empty_state sets them in a column
 * with the buttons that fit. Without a session the column can also carry readiness_panel, which
 * lists the agents found and offers one next step for an agent. Nothing is kept between draws: the
 * page follows from EmptyInputs alone, and clicks and drops leave through the EmptyActions
 * callbacks.
 */
#include "window/getting_started.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "widgets/buttons.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::window {

namespace {

using domain::LaunchPhase;
using domain::PhysicalEndReason;
using protocol::Login;

// True when the recorded end belongs to the session's present launch and has one of the two
// reasons. The launch ids must match, or an end left by an earlier launch would explain this one.
// A run with an exit code never matches, whatever reason was recorded. A caller with a single
// reason passes it twice.
bool ended_for(const domain::Session& s, PhysicalEndReason a, PhysicalEndReason b) {
  const auto& end = s.details.physical_end;
  return s.phase == LaunchPhase::Exited && !s.exit_code && end && end->launch_id == s.launch_id &&
         (end->reason == a || end->reason == b);
}

// The three ways back to an ended run: run the command again, the agent's
// own resume, or the agent's saved conversations.
std::string by_recovery(const domain::Session& s, const char* plain, const char* resume,
                        const char* history) {
  // The provider id is tested first: a run without one gets the plain words even if can_resume is
  // set.
  if (!s.details.provider_id) return plain;
  return s.details.can_resume ? resume : history;
}

// Asks for installed as well, so a missing agent whose login reads SignedOut still counts as
// missing: it sorts last and is never offered a sign-in.
bool signed_out(const readiness::AgentCheck& a) {
  return a.installed && a.login == Login::SignedOut;
}

// The handler holds its own copy of the callback, so the element does not depend on the caller's
// EmptyActions living until the click. An empty callback makes the click do nothing.
ui::Element clicked(ui::Element button, const std::function<void()>& act) {
  return std::move(button).on_click([act](const ui::ClickEvent&, ui::Window&) {
    if (act) act();
  });
}

// An empty title falls back to the provider id.
std::string display_name(const readiness::AgentCheck& a) {
  return a.title.empty() ? a.provider_id : a.title;
}

// Takes the first installed launcher of the provider. The pointer goes into `launchers` and holds
// only as long as that list is unchanged; null means the agent's row gets no start button.
const api::Launcher* launcher_for(const api::Launchers& launchers, const std::string& provider) {
  for (const auto& l : launchers)
    if (l.installed && l.provider_id == provider) return &l;
  return nullptr;
}

// One line of shortcuts for the starting actions, as they stand under the user's overrides.
ui::Element key_hints(const keymap::Overrides& keys, const theme::Palette& c) {
  auto line = ui::div()
                  .id("empty-state-keys")
                  .flex_row()
                  .items_center()
                  .justify_center()
                  .gap(ui::px(12))
                  .text_size(ui::px(11.5f))
                  .text_color(ui::rgb(c.text_muted));
  // The ids on the left must be those the key map knows; the words on the right are only shown.
  for (auto [id, label] : {std::pair{"new-session", "新建会话"}, std::pair{"quick-access", "搜索"},
                           std::pair{"add-workspace", "添加项目"}}) {
    auto hint = keymap::hint(keys, id);
    // An action without a shortcut drops out with its label, so no label stands beside an empty
    // key.
    if (hint.empty()) continue;
    line = std::move(line).child(ui::div()
                                     .flex_row()
                                     .items_center()
                                     .gap(ui::px(5))
                                     .child(ui::kbd(c, std::move(hint)))
                                     .child(ui::text(label)));
  }
  return line;
}

ui::Element drag_line(const theme::Palette& c) {
  return ui::div()
      .text_size(ui::px(11.5f))
      .text_color(ui::rgb(c.text_muted))
      .child(ui::text("也可以直接把文件夹拖到这里"));
}

}  // namespace

// A null, unfinished or failed check gives nullopt, not 0. empty_case depends on the difference:
// only a real 0 sends the user to install something first.
std::optional<std::size_t> installed_count(const readiness::Readiness* r) {
  if (!r || !r->loaded || r->error) return std::nullopt;
  return static_cast<std::size_t>(
      std::count_if(r->checks.begin(), r->checks.end(), [](const auto& a) { return a.installed; }));
}

// The order of the tests is the rule here: a session decides before anything about the list or the
// agents, and the ended flag decides before the phase.
EmptyCase empty_case(const EmptyInputs& in) {
  if (const auto* s = in.session) {
    if (in.ended_without_screen) {
      if (ended_for(*s, PhysicalEndReason::StartFailed, PhysicalEndReason::StartFailed))
        return EmptyCase::StartFailed;
      if (ended_for(*s, PhysicalEndReason::ProcessesAbsent, PhysicalEndReason::HostReboot))
        return EmptyCase::EndedUnexpectedly;
      // Takes the remaining ends: a run with an exit code, one with another reason, or one whose
      // recorded end is absent or belongs to another launch.
      return EmptyCase::Ended;
    }
    if (s->phase == LaunchPhase::Unknown) return EmptyCase::Unconfirmed;
    if (s->phase == LaunchPhase::Starting) return EmptyCase::Starting;
    // Also the fallback for phases not named above, such as Exited while ended_without_screen is
    // false.
    return EmptyCase::Attaching;
  }
  // Must come before the agent count, or a check that found 0 agents would show the install page
  // while the list is still on its way.
  if (!in.list_known) return EmptyCase::WaitingForList;
  const auto installed = installed_count(in.readiness);
  // An optional without a value does not equal 0, so an unknown count goes on to the last line.
  // With a project folder, 0 agents give InstallFirstInProject, while 2 agents or no count give
  // StartSession.
  if (installed == std::size_t{0})
    return in.folder_is_project ? EmptyCase::InstallFirstInProject : EmptyCase::InstallFirst;
  return in.folder_is_project ? EmptyCase::StartSession : EmptyCase::AddProject;
}

// `s` may be null: the cases that speak of an ended run then get an empty body, and the others do
// not read it.
EmptyText empty_text(EmptyCase c, const domain::Session* s) {
  using I = icons::Icon;
  // Shared by the two cases whose run did start, so they differ only in the title.
  const auto ended_body = [&] {
    return s ? by_recovery(
                   *s, "没有留下最后的画面。可以在原项目重新运行这个命令。",
                   "没有留下最后的画面。可以用 Agent 的官方恢复接上原对话，不会重发旧输入。",
                   "没有留下最后的画面。可以从 Agent 自己保存的历史会话中选择接着做。")
             : std::string();
  };
  switch (c) {
    case EmptyCase::StartFailed:
      return {
          I::Restore, "上次启动没有成功",
          s ? by_recovery(*s, "终端进程上次没有启动起来。检查启动命令后，可以在原项目重新运行。",
                          "终端进程上次没有启动起来。可以直接用 Agent "
                          "的官方恢复接上原对话，不会重发旧输入。",
                          "终端进程上次没有启动起来。可以从 Agent 自己保存的历史会话中选择接着做。")
            : std::string()};
    case EmptyCase::EndedUnexpectedly: return {I::Restore, "这次运行被意外结束", ended_body()};
    case EmptyCase::Ended: return {I::Restore, "这次运行已经结束", ended_body()};
    case EmptyCase::Unconfirmed:
      return {I::Eye, "运行尚未确认", "请先核对后台；不会自动重新启动。"};
    case EmptyCase::Starting: return {I::Terminal, "正在启动", "正在等待本次启动结果…"};
    case EmptyCase::Attaching: return {I::Terminal, "正在接入终端", "正在连接这个运行的终端画面…"};
    case EmptyCase::InstallFirst:
      return {
          I::Terminal, "先安装一个 AI 助手",
          "TARV 用来管理本机 AI 助手。先在下方点「安装…」装好任意一个，再添加项目文件夹即可开始。"};
    case EmptyCase::InstallFirstInProject:
      return {I::Terminal, "先安装一个 AI 助手",
              "当前电脑还没有检测到可用的 AI "
              "助手。点下方「安装…」打开终端安装，或先点「新建会话」打开普通终端。"};
    case EmptyCase::AddProject:
      return {I::FolderPlus, "添加一个项目文件夹",
              "选择想让 AI 助手处理文件的文件夹；添加后即可新建会话。"};
    // Blank words only complete the switch; terminal_empty_state returns before it asks for them.
    case EmptyCase::WaitingForList: return {I::Terminal, "", ""};
    // Leaves the switch for the return below, which also serves a value outside the enum.
    case EmptyCase::StartSession: break;
  }
  return {I::Terminal, "开始一个会话", "在当前项目中启动本机 Agent，或从左侧选择已有会话。"};
}

// Makes the same three-way choice as the body in empty_text, so the button offers what the text
// describes. Both must change together.
std::string restore_label(const domain::Session& s) {
  return by_recovery(s, "重新运行", "恢复会话", "恢复方式…");
}

// Asked again on later frames, so a running check has to answer false or each frame would ask for
// another. No readiness at all, or an idle one that is unloaded or stale, answers true. The error
// is not looked at: a loaded, fresh result is not checked again on its own even if it failed.
bool wants_readiness_check(const EmptyInputs& in) {
  if (in.session || !in.has_client) return false;
  const auto* r = in.readiness;
  return !r || (!r->running && (!r->loaded || r->stale));
}

// Hides the panel only when there is nothing left to set up: an agent is installed, none is signed
// out and a session exists. Two signed-in agents with 3 sessions hide it; with 0 sessions, or with
// one of the two signed out, it shows. An empty list of checks shows it too.
bool shows_readiness(const EmptyInputs& in) {
  if (in.session || !in.readiness || !in.readiness->loaded) return false;
  const auto& checks = in.readiness->checks;
  const bool any_installed =
      std::any_of(checks.begin(), checks.end(), [](const auto& a) { return a.installed; });
  const bool any_signed_out = std::any_of(checks.begin(), checks.end(), signed_out);
  return !(any_installed && !any_signed_out && in.session_count > 0);
}

// Works in a fixed order: choose the case, build the column with icon and words, add the case's
// buttons, add what only a page without a session has, then wrap it all for scrolling.
ui::Element terminal_empty_state(const EmptyInputs& in, const keymap::Overrides& keys,
                                 std::uint8_t scheme, const EmptyActions& actions) {
  const auto& c = theme::palette(scheme);
  const auto which = empty_case(in);
  // Keeps the id of the scrolling wrapper, so the pane has the same outer element before and after
  // the list arrives.
  if (which == EmptyCase::WaitingForList) return ui::div().id("empty-state-scroll").size_full();
  const auto text = empty_text(which, in.session);
  // The 2 px border is fully transparent but takes its space from the start. The drag style below
  // sets colours only, so without this border there would be no edge to colour.
  auto column = ui::div()
                    .id("empty-state")
                    .flex_col()
                    .items_center()
                    .gap(ui::px(12))
                    .w_full()
                    .max_w(ui::px(440))
                    .p(ui::px(16))
                    .rounded(12)
                    .border(2)
                    .border_color(ui::rgba(0))
                    .child(ui::div()
                               .size(ui::px(44))
                               .flex_row()
                               .items_center()
                               .justify_center()
                               .rounded(12)
                               .border(1)
                               .border_color(ui::rgba(c.border))
                               .bg(ui::rgb(c.panel_fill))
                               .text_color(ui::rgb(c.text_secondary))
                               .child(icons::sized(text.icon, 20)))
                    .child(ui::div()
                               .id("empty-state-title")
                               .text_size(ui::px(15))
                               .font_weight(600)
                               .text_color(ui::rgb(c.text_primary))
                               .child(ui::text(text.title)))
                    .child(ui::div()
                               .id("empty-state-body")
                               .max_w(ui::px(380))
                               .text_size(ui::px(12.5f))
                               .text_color(ui::rgb(c.text_muted))
                               .child(ui::text(text.body)));
  // Both looks share one element id, so a page may hold this button only once. The lambda captures
  // by reference and must be used before this function returns.
  const auto add = [&](bool primary) {
    auto icon = icons::document(icons::Icon::FolderPlus);
    return clicked(primary ? ui::primary_button(c, icon, "添加项目文件夹…", "empty-state-add")
                           : ui::secondary_button(c, icon, "添加项目文件夹…", "empty-state-add"),
                   actions.add_workspace);
  };
  // `primary` changes only the new-session button; search stays secondary beside it.
  const auto start = [&](bool primary) {
    auto icon = icons::document(icons::Icon::Plus);
    return ui::div()
        .flex_row()
        .gap(ui::px(8))
        .child(clicked(primary ? ui::primary_button(c, icon, "新建会话", "empty-state-new")
                               : ui::secondary_button(c, icon, "新建会话", "empty-state-new"),
                       actions.new_session))
        .child(clicked(ui::secondary_button(c, icons::document(icons::Icon::Search), "搜索",
                                            "empty-state-search"),
                       actions.search));
  };
  // Each case adds at most one main action, and it is primary only where it is the next thing to
  // do.
  switch (which) {
    case EmptyCase::StartFailed:
    case EmptyCase::EndedUnexpectedly:
    case EmptyCase::Ended:
      // These three cases arise only from a non-null session, which is what allows *in.session
      // here.
      column = std::move(column).child(
          clicked(ui::primary_button(c, icons::document(icons::Icon::Restore),
                                     restore_label(*in.session), "empty-state-restore"),
                  actions.restore));
      break;
    // These runs may still be alive, so no button is offered that would start them again.
    case EmptyCase::Unconfirmed:
    case EmptyCase::Starting:
    case EmptyCase::Attaching: break;
    case EmptyCase::InstallFirst:
      // Secondary, because installing an agent from the panel below comes first.
      column = std::move(column).child(add(false)).child(drag_line(c));
      break;
    case EmptyCase::InstallFirstInProject: column = std::move(column).child(start(false)); break;
    case EmptyCase::AddProject:
      column = std::move(column).child(add(true)).child(drag_line(c));
      break;
    case EmptyCase::StartSession: column = std::move(column).child(start(true)); break;
    case EmptyCase::WaitingForList: break;
  }
  // A page for a session has no panel, no key hints and does not take dropped folders.
  if (!in.session) {
    if (shows_readiness(in) && in.launchers)
      column = std::move(column).child(
          readiness_panel(*in.readiness, *in.launchers, in.folder_is_project, scheme, actions));
    // The handlers capture the finished tints and a copy of the callback, not the palette or
    // `actions`, since they run after this function has returned.
    column = std::move(column)
                 .child(key_hints(keys, c))
                 .drag_over([tint = theme::tint(c.accent, 0x16),
                             edge = theme::tint(c.accent, 0x99)](ui::Style& s) {
                   s.background = ui::rgba(tint);
                   s.border_color = ui::rgba(edge);
                 })
                 .on_drop_files([drop = actions.drop_folders](const std::vector<std::string>& paths,
                                                              ui::Window&) {
                   if (drop) drop(paths);
                 });
  }
  // The two spacers share the free height equally and so centre the column. When the column is
  // taller than the pane they shrink to their 24 px minimum and the wrapper scrolls.
  return ui::div()
      .id("empty-state-scroll")
      .size_full()
      .flex_col()
      .items_center()
      .overflow_y_scroll()
      .p_x(ui::px(16))
      .child(ui::div().flex_1().min_h(ui::px(24)))
      .child(std::move(column))
      .child(ui::div().flex_1().min_h(ui::px(24)));
}

// The rows point into r.checks: `r` must outlive them, and its checks must not be changed
// meanwhile.
std::vector<const readiness::AgentCheck*> readiness_rows(const readiness::Readiness& r) {
  std::vector<const readiness::AgentCheck*> rows;
  for (const auto& a : r.checks) rows.push_back(&a);
  // Stable, so agents of equal rank keep the order of the checks. A missing, B ready, C signed
  // out, D ready have the ranks 2, 1, 0, 1 and come out as C, B, D, A.
  std::stable_sort(rows.begin(), rows.end(), [](const auto* a, const auto* b) {
    const auto rank = [](const readiness::AgentCheck& x) {
      return signed_out(x) ? 0 : x.installed ? 1 : 2;
    };
    return rank(*a) < rank(*b);
  });
  return rows;
}

// Progress goes before an error, so a new check after a failed one reads as running. The error
// goes before the count, which would mean little after a failure. An empty list of checks also
// reads as no agent found; an empty string means there is nothing to report.
std::string readiness_status(const readiness::Readiness& r) {
  if (r.running) return "正在检查…";
  if (r.error) return *r.error;
  if (std::none_of(r.checks.begin(), r.checks.end(), [](const auto& a) { return a.installed; }))
    return "还没有找到可用的 AI 助手";
  return {};
}

// Draws a header with the status and the recheck button, one row for each check, and a footer
// whose words depend on the buttons the rows got.
ui::Element readiness_panel(const readiness::Readiness& r, const api::Launchers& launchers,
                            bool folder_is_project, std::uint8_t scheme,
                            const EmptyActions& actions) {
  const auto& c = theme::palette(scheme);
  auto header = ui::div()
                    .flex_row()
                    .items_center()
                    .gap(ui::px(8))
                    .p_x(ui::px(12))
                    .h(ui::px(36))
                    .child(ui::caption(c, "本机 AI 助手"))
                    .child(ui::div()
                               .id("readiness-status")
                               .flex_1()
                               .min_w(ui::px(0))
                               .whitespace_nowrap()
                               .text_ellipsis()
                               .text_size(ui::px(12))
                               .text_color(ui::rgb(c.text_muted))
                               .child(ui::text(readiness_status(r))))
                    .child(clicked(ui::labeled_button(c, icons::document(icons::Icon::Sync),
                                                      "重新检查", "ready-recheck"),
                                   actions.recheck));
  auto panel = ui::div()
                   .id("readiness-panel")
                   .flex_col()
                   .w_full()
                   .max_w(ui::px(420))
                   .rounded(10)
                   .border(1)
                   .border_color(ui::rgba(c.divider))
                   .bg(ui::rgb(c.panel_fill))
                   .child(std::move(header));
  // Set by type_button below and read by the footer, so the footer can only be worded after the
  // loop.
  bool typed_offer = false;
  for (const auto* a : readiness_rows(r)) {
    const auto name = display_name(*a);
    // signed_out is tested before installed, since a signed-out agent is installed too and would
    // otherwise get the success colour.
    const std::uint32_t dot = signed_out(*a) ? c.warning : a->installed ? c.success : c.text_faint;
    auto texts = ui::div()
                     .flex_col()
                     .flex_1()
                     .min_w(ui::px(0))
                     .child(ui::div().text_size(ui::px(13)).font_weight(500).child(ui::text(name)))
                     .child(ui::div()
                                .whitespace_nowrap()
                                .text_ellipsis()
                                .text_size(ui::px(12))
                                .text_color(ui::rgb(c.text_muted))
                                .child(ui::text(a->summary())));
    // What keeps an installed program from working is said under it.
    if (auto problem = a->problem())
      texts = std::move(texts).child(ui::div()
                                         .text_size(ui::px(12))
                                         .text_color(ui::rgb(c.warning))
                                         .child(ui::text(std::move(*problem))));
    // The provider id makes the ids of the row and its buttons, so it has to differ between
    // checks.
    auto row = ui::div()
                   .id(ui::ElementId("ready-row-" + a->provider_id))
                   .flex_row()
                   .items_center()
                   .gap(ui::px(10))
                   .p_x(ui::px(12))
                   .p_y(ui::px(8))
                   .border_t(1)
                   .border_color(ui::rgba(c.divider))
                   .child(ui::div().size(ui::px(6)).flex_shrink_0().rounded(9999).bg(ui::rgb(dot)))
                   .child(std::move(texts));
    // Calling this also notes that a typed command is on offer, so call it only for a button that
    // goes into the row. The handler copies title and command because `a` and `name` end with the
    // loop's step.
    const auto type_button = [&](const char* label, const char* verb, const std::string& command) {
      typed_offer = true;
      auto title = fmt::format("{} {}", verb, name);
      return clicked(ui::labeled_button(c, icons::document(icons::Icon::Terminal), label,
                                        ui::ElementId("ready-" + a->provider_id))
                         .tooltip(fmt::format("在新终端里写入：{}", command)),
                     [act = actions.type_in_shell, title, command] {
                       if (act) act(title, command);
                     });
    };
    // A row gets at most one button. A signed-out agent without a login command falls through to
    // the installed branch and can still be started.
    if (signed_out(*a) && a->login_command) {
      row = std::move(row).child(type_button("登录…", "登录", *a->login_command));
    } else if (!a->installed && !a->cli_path && !a->install_command.empty()) {
      // Reached only when no program path was found either: an agent with a path that does not
      // count as installed gets no install button.
      row = std::move(row).child(type_button("安装…", "安装", a->install_command));
    } else if (a->installed) {
      // Being installed is not enough: without an installed launcher of the same provider there is
      // no id to start, and the row stays without a button.
      if (const auto* l = launcher_for(launchers, a->provider_id))
        row = std::move(row).child(clicked(
            ui::labeled_button(c, icons::document(icons::Icon::Plus), "开始使用",
                               ui::ElementId("ready-start-" + a->provider_id))
                .tooltip(folder_is_project ? fmt::format("直接启动 {}", name)
                                           : fmt::format("选好项目文件夹后直接启动 {}", name)),
            [act = actions.start_agent, id = l->id] {
              if (act) act(id);
            }));
    }
    panel = std::move(panel).child(std::move(row));
  }
  // One typed command in any row is enough for the longer text about pressing Enter.
  std::string footer =
      typed_offer
          ? "安装和登录命令会写进一个新终端，看过后按回车运行；已就绪的助手可直接点「开始使用」。"
          : "已就绪的助手可直接点「开始使用」，也可以把项目文件夹拖到这里。";
  // Where only the built-in folders were searched, say why.
  if (r.environment)
    if (auto note = r.environment->fallback_note()) footer = *note + "\n" + footer;
  return std::move(panel).child(ui::div()
                                    .id("readiness-footer")
                                    .p_x(ui::px(12))
                                    .p_y(ui::px(8))
                                    .border_t(1)
                                    .border_color(ui::rgba(c.divider))
                                    .text_size(ui::px(12))
                                    .text_color(ui::rgb(c.text_muted))
                                    .child(ui::text(std::move(footer))));
}

}  // namespace tarv::app::window
