#include "root/desktop.hpp"

#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <set>
#include "root/desktop_panes.hpp"

#include "icons/icons.hpp"
#include "keymap/key_map.hpp"
#include "navigation/selection.hpp"
#include "operations/operation_texts.hpp"
#include "shell/background.hpp"
#include "shell/readiness.hpp"
#include "shell/theme.hpp"
#include "sidebar/project_choice.hpp"
#include "sidebar/sidebar_view.hpp"
#include "sidebar/triage.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/operations.hpp"
#include "tarv/protocol/paths.hpp"
#include "tarv/text/utf8.hpp"
#include "tarv/text/white_space.hpp"

namespace tarv::app {

namespace {

using client::ConnectionState;

float clamp_width(std::optional<float> v, float fallback, float lo, float hi) {
  return std::clamp(v.value_or(fallback), lo, hi);
}

}  // namespace

Desktop::Desktop(ui::App& app, options::Options options) : app_(app), options_(std::move(options)) {
  restored_ = options_.view.state;
  selection_ = selection::SelectedRun(restored_.launch_id);
  sidebar_.collapsed.insert(restored_.collapsed.begin(), restored_.collapsed.end());
  sidebar_.hidden = restored_.sidebar_hidden;
  start_on_empty_ = options_.launch_requested && !options_.navigate;
  if (options_.navigate) selection_.navigate(protocol::Navigation{"", *options_.navigate});
  focus_handle_ = app.focus_handle();
  // Sizes the full sidebar applies; clamped here so they are kept sane in
  // the saved state whatever the file held.
  restored_.sidebar_projects_width = clamp_width(restored_.sidebar_projects_width, 160, 128, 240);
  restored_.sidebar_thread_width = clamp_width(restored_.sidebar_thread_width, 228, 200, 360);
  restored_.sidebar_projects_height =
      std::max(restored_.sidebar_projects_height.value_or(240.f), 116.f);
  if (!restored_.wall) restored_.wall_open = false;
  restore_boards();
}

// The layouts come from the same file's bytes; a layout that does not read
// (a damaged or hand-edited file) is refused whole with its position, and
// the window shows the selected run alone.
void Desktop::restore_boards() {
  if (options_.view.bytes.empty()) return;
  auto saved = panes::read_saved_boards(options_.view.bytes);
  if (saved.error)
    std::fprintf(stderr, "tarv: pane layout not restored: %s\n", saved.error->text().c_str());
  panes_.boards = std::move(saved.boards);
}

Desktop::~Desktop() {
  // Teardown: stop listening first, then every waiting task, then the
  // client. The service, its holders and the sessions keep running.
  connection_.quiet();
  operation_task_.reset();
  tasks_.clear();
  connection_.stop();
  // A placement still waiting out its delay is written now: closing the
  // window right after moving it keeps where it was.
  placement_.write_pending(files_, options_.data_dir);
}

ui::Entity<Desktop> Desktop::create(ui::App& app, options::Options options) {
  // Views name their icons by asset path; the drawings live in the icons
  // module. Launchers' marks are drawn from their own bytes.
  app.set_asset_source(
      [none = icons::Marks{}](std::string_view path) { return icons::load(none, path); });
  return app.new_entity<Desktop>(
      [&](ui::Context<Desktop>&) { return Desktop(app, std::move(options)); });
}

void Desktop::start(ui::Window& window, ui::Context<Desktop>& cx) {
  focus_handle_.focus(window);
  auto self = cx.weak_entity();
  window.on_close_request([self](ui::Window& w) {
    bool close = true;  // an entity that is gone holds nothing back
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) { close = d.should_close(w, cx); });
    return close;
  });
  window.on_activation_change([self](ui::Window&, bool active) {
    self.update([active](Desktop& d, ui::Context<Desktop>& cx) {
      // Keys let go in another window never reach this one: the jump
      // numbers go as if every modifier were released.
      if (!active) return d.jump_modifiers({}, cx);
      d.on_window_activated(cx);
    });
  });
  placement_.restore(options_.place);
  window.on_bounds_change([self](ui::Window& w) {
    self.update([&](Desktop& d, ui::Context<Desktop>&) { d.note_placement(w); });
  });
  // The sidebar's layout mode: kept in the view state and marked in the menu.
  keymap::set_sidebar_layout(app_,
                             static_cast<keymap::SidebarLayout>(restored_.sidebar_layout_mode));
  readiness_.watch<Desktop>(
      cx, [](Desktop& d) -> readiness::ReadinessWatch& { return d.readiness_; },
      [](Desktop& d, ui::Context<Desktop>& cx) {
        // Another set of agents may mean other launchers: ask the catalogue again.
        if (auto ready = d.connection_.ready(); ready && d.current_connection(*ready))
          d.load_catalog(cx);
      });
  appearance_.watch<Desktop>(cx, options_.data_dir,
                             [](Desktop& d, ui::Appearance appearance, ui::Context<Desktop>& cx) {
                               d.sync_appearance(appearance, cx);
                             });
  connect(cx);
}

// ---- selection -------------------------------------------------------

const protocol::Session* Desktop::selected_session() const {
  return selection_.session(connection_.data().sessions);
}

void Desktop::note_prompt(const std::string& launch, std::string_view text) {
  turns_.prompt(launch, text, app_.clock().now_ms());
}

void Desktop::revisit(bool forward, ui::Context<Desktop>& cx) {
  auto target = selection_.step(forward, connection_.data().sessions);
  if (!target) return;
  selection_.stepping(true);
  selecting(cx).launch(*target);
  selection_.stepping(false);
  if (selection_.record() && selection_.launch() == target)
    sidebar_.collapsed.erase(selection_.record()->cwd);
}

void Desktop::set_sidebar_engaged(bool engaged, ui::Context<Desktop>& cx) {
  auto in = sidebar_inputs();
  if (sidebar::set_engaged(sidebar_, in, engaged, false, status::now_ms())) cx.notify();
}

bool Desktop::group_hides_rows(const std::string& folder) const {
  auto in = sidebar_inputs();
  auto rows = sidebar::group_rows(in, sidebar_, folder, status::now_ms());
  return sidebar::cap_group_rows(rows.shown, sidebar::group_row_limit(in, folder), false,
                                 in.selected_launch, in.synced)
             .hidden > 0;
}

void Desktop::save_view() {
  options::ViewState state = restored_;
  state.cwd = options_.cwd.string();
  state.launch_id = selection_.launch();
  state.collapsed.assign(sidebar_.collapsed.begin(), sidebar_.collapsed.end());
  state.sidebar_hidden = sidebar_.hidden;
  const auto& boards = panes_.boards;
  state.layouts.clear();
  for (const auto& [folder, layout] : boards.layouts)
    state.layouts.set(folder, json::to_value(layout));
  state.wall = boards.wall ? std::optional(json::to_value(*boards.wall)) : std::nullopt;
  state.wall_open = boards.wall_open;
  state.wall_return = boards.saved_wall_return();
  files_.write("view", [dir = options_.data_dir, state = std::move(state)] {
    if (auto r = options::write_view_state_file(dir, state);
        !r && r.error() != "path contains invalid UTF-8 characters")
      std::fprintf(stderr, "tarv: cannot save desktop selection: %s\n", r.error().c_str());
  });
}

void Desktop::set_notice(status::NoticeTone tone, std::string text) {
  status_tone_ = std::pair{text, tone};
  status_ = std::move(text);
}

// ---- commands --------------------------------------------------------

bool Desktop::action_ready(ui::Context<Desktop>& cx) {
  if (auto refused = pipeline_.refusal(connection_state(), connection_.data().synced)) {
    status_ = std::string(*refused);
    cx.notify();
    return false;
  }
  return true;
}

void Desktop::open_session(ui::Context<Desktop>& cx) {
  open_with(
      {options_.command, options_.args, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      cx);
}

void Desktop::open_with(OpenRequest request, ui::Context<Desktop>& cx) {
  if (!action_ready(cx) || !connection_.client()) return;
  std::string folder;
  if (request.folder) {
    folder = *request.folder;
  } else {
    folder = options_.cwd.string();
    if (!text::is_valid_utf8(folder)) {
      status_ = "该目录名称无法通过当前 UTF-8 协议传递，未启动进程";
      cx.notify();
      return;
    }
    if (!options_.launch_requested && !selection::known_place(places(), folder)) {
      // The launch waits for the project and starts once it is saved.
      status_ = request.launcher ? std::string(project_choice::waiting_agent_text)
                                 : "请先选择项目文件夹；选择后再打开 Agent 会话。";
      project_add_.wait_for(project_choice::WaitingLaunch{request.launcher});
      choose_project(cx);
      cx.notify();
      return;
    }
  }
  auto ticket = pipeline_.start();
  auto guard = std::move(ticket.guard);
  const auto request_id = ticket.request_id();
  status_ = "正在启动…";
  cx.notify();
  const auto generation = connection_.client()->generation();
  const auto epoch = selection_.epoch();
  auto params = api::session_open_request(request_id, folder, request.command, request.args,
                                          request.launcher, request.title);
  auto client = connection_.client();
  auto rx = runtime::background(cx.executor(), [client, params, request_id] {
    return api::operation_request<client::SessionOpen>(*client, params, request_id);
  });
  if (!rx) {
    guard.release();
    pipeline_.settle(true);
    status_ = commands::operation_error_message(client::Error(rx.error()));
    cx.notify();
    return;
  }
  auto prefill = std::move(request.prefill);
  operation_task_ = cx.spawn([rx = std::move(*rx), guard = std::move(guard), generation, epoch,
                              prefill](ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
    auto result = co_await rx.recv();
    guard.release();
    if (!result) result = client::fail("open_response_channel_closed");
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      d.open_result(std::move(*result), generation, epoch, prefill, cx);
    });
  });
}

void Desktop::open_result(client::Result<protocol::Launched> result, std::uint64_t generation,
                          std::uint64_t epoch, std::optional<std::string> prefill,
                          ui::Context<Desktop>& cx) {
  pipeline_.arrived();
  if (!result) {
    pipeline_.settle(!commands::is_refusal(result.error()));
    status_ = commands::operation_error_message(result.error());
    cx.notify();
    return;
  }
  const auto& launched = *result;
  const bool succeeded = launched.operation_state == protocol::OperationState::Succeeded;
  pipeline_.settle(!succeeded);
  auto feedback = commands::operation_feedback("session.open", launched.operation_state);
  if (!succeeded) {
    // Accepted but not finished: it stays until the user has checked it.
    set_notice(status::NoticeTone::Warning, feedback);
    cx.notify();
    return;
  }
  set_notice(status::NoticeTone::Success, feedback);
  const auto& launch = launched.session.launch_id;
  const bool listed = selection::find_launch(connection_.data().sessions, launch) != nullptr;
  if (selection_.epoch() != epoch || !(current_connection(generation) || listed)) {
    pipeline_.settle(true);
    status_ =
        "启动请求已有回应；保留当前项目选择，请在同步列表或上次操作回执中核对原运行，不会重复启动"
        "。";
    cx.notify();
    return;
  }
  if (prefill) {
    // The agent just started may have changed its sign-in: ask again later.
    readiness::mark_stale(app_);
    if (auto view = live_.view(launch))
      view->update([&](terminal::TerminalView& v, ui::Context<terminal::TerminalView>& vcx) {
        v.queue_prefill(*prefill, vcx);
      });
    else
      pending_prefills_[launch] = *prefill;  // the terminal view types it once attached
  }
  // A split asked for on the wall keeps the wall; any other start shows
  // the new run in its project.
  if (!panes_.pending_split || panes_.pending_split->board) {
    DesktopPanes panes(*this, cx);
    panes_.go_to_project(panes);
  }
  // Selected like any other run: a visit Back returns from, the pages over
  // the panes closed, the keys to its terminal, its row in view.
  const auto record = launched.session;
  selecting(cx).record(&record);
  focus_terminal_ = true;
  sidebar_.collapsed.erase(record.cwd);
  if (!activity_.open) show_selected_row();
  save_view();
  cx.notify();
}

template <class M>
void Desktop::mutate(typename M::Params params, operations::MutationExtras extras,
                     ui::Context<Desktop>& cx) {
  if (!action_ready(cx)) return;
  if (!connection_.client() || connection_.client()->connection_state() != ConnectionState::Ready)
    return;
  auto ticket = pipeline_.start();
  auto guard = std::move(ticket.guard);
  const auto request_id = ticket.request_id();
  status_ = fmt::format("正在{}…", commands::operation_name(M::name));
  const auto generation = connection_.client()->generation();
  const auto epoch = selection_.epoch();
  auto client = connection_.client();
  auto rx =
      runtime::background(cx.executor(), [client, params, request_id]() -> client::Result<Reply> {
        auto reply = api::operation_request<M>(*client, params, request_id);
        if (!reply) return std::unexpected(reply.error());
        if constexpr (std::is_same_v<typename M::Result, protocol::Removed>)
          // A removal's reply has no state: it is a success.
          return Reply{{},
                       protocol::OperationState::Succeeded,
                       std::move(reply->removed_launches),
                       !reply->cache_cleanup_pending.empty()};
        else if constexpr (std::is_same_v<typename M::Result, protocol::Applied>)
          // A project change has no state: applied is a success.
          return Reply{{},
                       protocol::OperationState::Succeeded,
                       std::move(reply->removed_launches),
                       !reply->cache_cleanup_pending.empty()};
        else if constexpr (std::is_same_v<typename M::Result, protocol::WorkspaceSaved>)
          // A saved project has no state: stored is a success.
          return Reply{{}, protocol::OperationState::Succeeded, {}, false};
        else if constexpr (std::is_same_v<typename M::Result, protocol::SessionUpdated>)
          // An update without a state is a plain success.
          return Reply{std::move(reply->session),
                       reply->operation_state.value_or(protocol::OperationState::Succeeded),
                       {},
                       false};
        else
          return Reply{std::move(reply->session), reply->operation_state, {}, false};
      });
  if (!rx) {
    guard.release();
    mutation_reply(M::name, client::fail(rx.error()), generation, epoch, extras, cx);
    return;
  }
  operation_task_ = cx.spawn([rx = std::move(*rx), guard = std::move(guard), generation, epoch,
                              extras](ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
    auto result = co_await rx.recv();
    guard.release();
    if (!result) result = client::fail("mutation_response_channel_closed");
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      d.mutation_reply(M::name, std::move(*result), generation, epoch, extras, cx);
    });
  });
  cx.notify();
}

void Desktop::mutation_reply(std::string_view method, client::Result<Reply> result,
                             std::uint64_t generation, std::uint64_t epoch,
                             const operations::MutationExtras& extras, ui::Context<Desktop>& cx) {
  pipeline_.arrived();
  if (!result) {
    pipeline_.settle(!commands::is_refusal(result.error()));
    status_ = commands::operation_error_message(result.error());
    cx.notify();
    return;
  }
  const bool succeeded = result->state == protocol::OperationState::Succeeded;
  status_ = result->cache_cleanup_pending
                ? "会话记录已移除，部分缓存清理尚未完成；项目文件不受影响。"
                : commands::operation_feedback(method, result->state);
  if ((method == "session.restart" || method == "session.restore") && succeeded &&
      selection_.epoch() == epoch &&
      (current_connection(generation) ||
       selection::find_launch(connection_.data().sessions, result->session.launch_id)))
    rebind_restored(result->session, cx);
  if (method == "attention.ack") selection_.acknowledged();
  if (method == "session.remove" || method == "workspace.remove") {
    if (selection_.launch() && std::ranges::find(result->removed_launches, *selection_.launch()) !=
                                   result->removed_launches.end()) {
      // The page the removal was made on stays as it was.
      const bool page_open = archived_sessions_.shown();
      selecting(cx).record(nullptr);
      archived_sessions_.set_shown(page_open);
    }
    archived_sessions_.page().picks.clear();
  }
  if (extras.archived_launch && succeeded) leave_archived(*extras.archived_launch, cx);
  if (extras.left_folder && succeeded)
    selecting(cx).project_gone(*extras.left_folder, selection_.epoch() == epoch);
  if (method == "session.remove" || method == "session.restore" || method == "session.archive" ||
      method == "workspace.remove") {
    // The reply's own words stay; the page reloads quietly behind them.
    const auto feedback = status_;
    archived_sessions_.load(archived_sessions_.page().offset, *this, archived_host(), cx);
    status_ = feedback;
  }
  // A project change may have moved or renamed others: the service's
  // catalogue is read again, whatever the reply said.
  if (method.starts_with("workspace.")) load_catalog(cx);
  pipeline_.settle(!succeeded);
  // An accepted, pending, failed or unknown outcome changed nothing yet
  // that the window knows of: it is said as a warning.
  if (!succeeded) set_notice(status::NoticeTone::Warning, status_);
  if (succeeded && (extras.success_text || !result->cache_cleanup_pending))
    set_notice(status::NoticeTone::Success, extras.success_text ? *extras.success_text : status_);
  if (succeeded && extras.undo && extras.archived_launch)
    batches_.offer_undo({{extras.undo->session_id, extras.undo->run_kind}},
                        fmt::format("已归档“{}”", extras.undo->title), *this, batches_host(), cx);
  cx.notify();
}

void Desktop::stop_session(ui::Context<Desktop>& cx) {
  if (!action_ready(cx)) return;
  const auto* s = selected_session();
  if (!s) {
    status_ = "请先选择要停止的会话。";
    cx.notify();
    return;
  }
  auto record = *s;
  std::string detail;
  switch (record.phase) {
    case domain::LaunchPhase::Exited:
    case domain::LaunchPhase::Stopped:
      status_ = "该运行已经结束，无需再次停止。可保留记录或将其归档。";
      cx.notify();
      return;
    case domain::LaunchPhase::Unknown:
      detail =
          "原运行的状态尚未确认。这只会向所选的原运行请求停止，不会重新启动 "
          "CLI。项目文件和 Agent 自己的历史不会删除。";
      break;
    default:
      detail = "这会停止所选会话的 CLI 进程。终端记录仍保留，项目文件和 Agent 自己的历史不会删除。";
  }
  const auto generation =
      connection_.client() ? std::optional(connection_.client()->generation()) : std::nullopt;
  const auto epoch = selection_.epoch();
  auto self = cx.weak_entity();
  app_.dialogs().prompt(
      {ui::PromptLevel::Warning, "停止所选的 CLI 运行？", detail, {"取消", "停止运行"}},
      [self, record, generation, epoch](std::optional<std::size_t> answer) {
        if (answer != 1u) return;
        self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
          bool same = d.selection_.epoch() == epoch && generation &&
                      d.current_connection(*generation) &&
                      d.selection_.launch() == record.launch_id;
          if (!same) {
            d.set_notice(status::NoticeTone::Warning,
                         "会话选择或连接已变化，本次未停止；请重新核对当前运行。");
            cx.notify();
            return;
          }
          d.mutate<client::SessionStop>(protocol::StopTarget{record.launch_id}, {}, cx);
        });
      });
}

void Desktop::restart_agent(ui::Context<Desktop>& cx) {
  if (!action_ready(cx)) return;
  const auto* s = selected_session();
  if (!s) {
    status_ = "请先选择要重启的会话。";
    cx.notify();
    return;
  }
  auto record = *s;
  const bool live =
      record.phase == domain::LaunchPhase::Starting || record.phase == domain::LaunchPhase::Running;
  if (!live || record.details.archived || !record.details.provider_id) {
    status_ = "请选择正在运行的 Agent 会话。";
    cx.notify();
    return;
  }
  const bool resume = record.details.can_resume;
  std::string title = resume ? "重启 Agent（接上原对话）" : "重启 Agent（开始新对话）";
  std::string detail =
      resume ? "这会停止当前 CLI 进程，中断正在进行的一轮，再用 Agent "
               "的官方恢复打开原对话。不会重发旧输入。"
             : "当前无法接上原对话。重启会停止当前 CLI "
               "进程，中断正在进行的一轮，并在这条会话记录中开始新对话。新对话没有原对话的上下文。";
  if (!connection_.client()) return;
  const auto generation = connection_.client()->generation();
  const auto epoch = selection_.epoch();
  auto self = cx.weak_entity();
  app_.dialogs().prompt(
      {ui::PromptLevel::Warning, title, detail, {"取消", "重启"}},
      [self, record, generation, epoch, resume](std::optional<std::size_t> answer) {
        if (answer != 1u) return;
        self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
          const auto* now = d.selected_session();
          bool same = d.selection_.epoch() == epoch && d.current_connection(generation) && now &&
                      now->launch_id == record.launch_id && !now->details.archived &&
                      now->details.provider_id && now->details.can_resume == resume &&
                      (now->phase == domain::LaunchPhase::Starting ||
                       now->phase == domain::LaunchPhase::Running);
          if (!same) {
            d.set_notice(status::NoticeTone::Warning,
                         "会话、恢复条件或连接已变化，请重新选择重启方式。");
            cx.notify();
            return;
          }
          protocol::RestartParams params;
          params.session_id = record.session_id;
          params.expected_launch_id = record.launch_id;
          params.mode = resume ? protocol::RestartMode::Resume : protocol::RestartMode::Fresh;
          operations::MutationExtras extras;
          extras.success_text = resume ? "已重启 Agent，并用官方恢复接上原对话。"
                                       : "已重启 Agent，并在这条会话记录中开始了新对话。";
          d.mutate<client::SessionRestart>(params, std::move(extras), cx);
        });
      });
}

// What the rename editor's input events ask of the window.
const input::RenameEditor::Host<Desktop>& Desktop::rename_host() {
  static const input::RenameEditor::Host<Desktop> host{
      [](Desktop& d) -> input::RenameEditor& { return d.rename_; },
      [](Desktop& d, std::string text, ui::Context<Desktop>& cx) {
        d.commit_rename(std::move(text), cx);
      },
      [](Desktop& d, ui::Context<Desktop>& cx) { d.cancel_rename(cx); },
      [](Desktop& d, std::string text, ui::Context<Desktop>& cx) {
        d.status_ = std::move(text);
        cx.notify();
      }};
  return host;
}

void Desktop::rename(ui::Context<Desktop>& cx) {
  if (!action_ready(cx)) return;
  const auto* s = selected_session();
  rename_.drop_project();
  if (!s) {
    status_ = "请先选择要重命名的会话。";
    cx.notify();
    return;
  }
  rename_.rename_session(s->session_id, activity::session_title(*s, connection_.data().launchers),
                         rename_host(), cx);
}

void Desktop::rename_project(const std::string& path, const std::string& name,
                             ui::Context<Desktop>& cx) {
  if (!action_ready(cx)) return;
  rename_.rename_project(path, name, rename_host(), cx);
}

void Desktop::cancel_rename(ui::Context<Desktop>& cx) {
  rename_.close();
  focus_terminal_ = true;
  cx.notify();
}

void Desktop::commit_rename(std::string text, ui::Context<Desktop>& cx) {
  if (!rename_.editing()) return;
  if (rename_.unchanged(text)) {
    cancel_rename(cx);
    return;
  }
  if (!action_ready(cx)) return;  // the editor stays open with its text
  focus_terminal_ = true;
  if (auto path = rename_.take_project()) {
    protocol::WorkspaceUpsertParams params;
    params.cwd = std::move(*path);
    params.title = std::move(text);
    mutate<client::WorkspaceUpsert>(std::move(params), {}, cx);
    return;
  }
  protocol::RenameParams params;
  params.session_id = *rename_.take_session();
  params.title = std::move(text);  // as typed, spaces included
  mutate<client::SessionRename>(std::move(params), {}, cx);
}

// A folder where a session may start: a project's or a worktree's, or any
// folder when the window was started for a session (--cwd, --command).
bool Desktop::known_place() const {
  return options_.launch_requested || selection::known_place(places(), options_.cwd.string());
}

// ---- render ----------------------------------------------------------

sidebar::Inputs Desktop::sidebar_inputs() const {
  sidebar::Inputs in;
  in.sessions = connection_.data().sessions;
  in.workspaces = connection_.data().workspaces;
  in.worktrees = connection_.data().worktrees;
  in.cwd = options_.cwd.string();
  in.selected_launch = selection_.launch();
  in.launch_workspace = options_.launch_requested;
  in.synced = connection_.data().synced;
  in.layout = column_.layout;
  return in;
}

// The planned archive and restore are started from their own file.
template void Desktop::mutate<client::SessionArchive>(protocol::ArchiveParams,
                                                      operations::MutationExtras,
                                                      ui::Context<Desktop>&);
template void Desktop::mutate<client::SessionRestore>(protocol::RecoveryParams,
                                                      operations::MutationExtras,
                                                      ui::Context<Desktop>&);

template void Desktop::mutate<client::AttentionAck>(protocol::InteractionParams,
                                                    operations::MutationExtras,
                                                    ui::Context<Desktop>&);
template void Desktop::mutate<client::SessionRemove>(protocol::RemoveParams,
                                                     operations::MutationExtras,
                                                     ui::Context<Desktop>&);
template void Desktop::mutate<client::WorkspaceReorder>(protocol::WorkspaceOrder,
                                                        operations::MutationExtras,
                                                        ui::Context<Desktop>&);
template void Desktop::mutate<client::WorkspaceRemove>(protocol::WorkspaceRef,
                                                       operations::MutationExtras,
                                                       ui::Context<Desktop>&);

}  // namespace tarv::app
