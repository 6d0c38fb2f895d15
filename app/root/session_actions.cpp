// Archive and restore from the window: the service's recovery plan of the
// session decides what is offered, the user confirms where the plan asks
// for it, and the planned request goes through the one mutation path.

#include <fmt/format.h>

#include <chrono>

#include "navigation/selection.hpp"
#include "operations/acknowledge.hpp"
#include "root/desktop.hpp"
#include "root/desktop_panes.hpp"
#include "shell/background.hpp"
#include "sidebar/triage.hpp"
#include "tarv/client/methods.hpp"

namespace tarv::app {

void Desktop::archive(ui::Context<Desktop>& cx) {
  const auto* s = selected_session();
  if (!s) {
    status_ = "请先选择要归档的会话。";
    cx.notify();
    return;
  }
  prepare_session_action(*s, false, false, cx);
}

void Desktop::restore(const std::string& session_id, ui::Context<Desktop>& cx) {
  auto same = [&](const protocol::Session& s) { return s.session_id == session_id; };
  const protocol::Session* found = nullptr;
  if (auto it = std::ranges::find_if(connection_.data().sessions, same);
      it != connection_.data().sessions.end())
    found = &*it;
  if (auto it = std::ranges::find_if(archived_.rows, same); !found && it != archived_.rows.end())
    found = &*it;
  if (!found && selection_.record() && same(*selection_.record())) found = &*selection_.record();
  if (!found) {
    status_ = "当前会话记录尚未加载，请先同步会话或归档列表。";
    cx.notify();
    return;
  }
  prepare_session_action(*found, true, false, cx);
}

void Desktop::prepare_session_action(protocol::Session session, bool restore, bool automatic,
                                     ui::Context<Desktop>& cx) {
  if (!action_ready(cx)) return;
  if (!restore && session.details.archived) {
    status_ = std::string(operations::already_archived_text);
    cx.notify();
    return;
  }
  if (!connection_.client()) return;
  const operations::PlanRequest request{connection_.client()->generation(), selection_.epoch(),
                                        session.launch_id, restore, automatic};
  std::optional<std::string> success_text;
  std::string progress = "正在核对会话操作条件…";
  if (automatic) {
    success_text = undone_archives_.erase(session.session_id)
                       ? "已撤销归档，并用官方恢复接上原对话，不会重发旧输入。"
                       : "上次运行被意外结束（例如 App "
                         "被强制退出或电脑重启），已用官方恢复接上原对话，不会重发旧输入。";
    progress = "上次运行被意外结束，正在用官方恢复接上原对话…";
  }
  const protocol::RecoveryParams params{session.session_id, session.launch_id,
                                        operations::plan_purpose(restore, session)};
  auto guard = pipeline_.hold();
  status_ = std::move(progress);
  auto client = connection_.client();
  auto rx = runtime::background(
      cx.executor(), [client, params] { return client->call<client::RecoveryPlanGet>(params); });
  if (!rx) {
    guard.release();
    plan_arrived(client::fail(rx.error()), request, std::move(success_text), cx);
    return;
  }
  tasks_.push_on(cx.executor(),
                 cx.spawn([rx = std::move(*rx), guard = std::move(guard), request,
                           success_text](ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
                   auto fetched = co_await rx.recv();
                   guard.release();
                   if (!fetched) fetched = client::fail("recovery_plan_channel_closed");
                   self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
                     d.plan_arrived(std::move(*fetched), request, success_text, cx);
                   });
                 }));
  cx.notify();
}

void Desktop::recover_selected(ui::Context<Desktop>& cx) {
  if (!selection_.launch() || pipeline_.refusal(connection_state(), connection_.data().synced))
    return;
  const auto* s = selection::find_launch(connection_.data().sessions, *selection_.launch());
  if (!s || !operations::auto_recovery_due(*s, auto_recovered_.contains(s->session_id),
                                           undone_archives_.contains(s->session_id)))
    return;
  auto_recovered_.insert(s->session_id);
  // Started after the frame being drawn, as any command would be.
  app_.defer([self = cx.weak_entity(), session = *s] {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      d.prepare_session_action(session, true, true, cx);
    });
  });
}

void Desktop::plan_arrived(client::Result<protocol::RecoveryPlan> fetched,
                           const operations::PlanRequest& request,
                           std::optional<std::string> success_text, ui::Context<Desktop>& cx) {
  pipeline_.arrived();
  const bool current =
      current_connection(request.generation) && selection_.epoch() == request.selection_epoch;
  auto outcome = operations::apply_plan(fetched, request, current);
  // Whatever the plan ended without an action says, nothing was done.
  if (!outcome.action && !outcome.status.empty())
    set_notice(status::NoticeTone::Warning, std::move(outcome.status));
  else
    status_ = std::move(outcome.status);
  cx.notify();
  if (!outcome.action) return;
  auto action = std::move(*outcome.action);
  if (!action.confirm || request.automatic) {
    run_planned(std::move(action), request.generation, request.selection_epoch,
                std::move(success_text), cx);
    return;
  }
  auto self = cx.weak_entity();
  const ui::Prompt prompt{
      ui::PromptLevel::Warning, action.title, action.detail, {"取消", *action.confirm}};
  app_.dialogs().prompt(
      prompt, [self, action, request, success_text](std::optional<std::size_t> answer) {
        if (answer != 1u) return;
        self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
          d.run_planned(action, request.generation, request.selection_epoch, success_text, cx);
        });
      });
}

void Desktop::run_planned(operations::PlannedAction action, std::uint64_t generation,
                          std::uint64_t epoch, std::optional<std::string> success_text,
                          ui::Context<Desktop>& cx) {
  if (selection_.epoch() != epoch || !current_connection(generation)) {
    set_notice(status::NoticeTone::Warning, std::string(operations::action_changed_text));
    cx.notify();
    return;
  }
  operations::MutationExtras extras;
  extras.success_text = std::move(success_text);
  if (auto* restore = std::get_if<protocol::RecoveryParams>(&action.planned)) {
    mutate<client::SessionRestore>(std::move(*restore), std::move(extras), cx);
    return;
  }
  auto params = std::get<protocol::ArchiveParams>(std::move(action.planned));
  extras.archived_launch = params.expected_launch_id;
  if (params.expected_launch_id) {
    if (const auto* s =
            selection::find_launch(connection_.data().sessions, *params.expected_launch_id))
      extras.undo =
          operations::UndoEntry{s->session_id, operations::run_kind(*s),
                                activity::session_title(*s, connection_.data().launchers)};
  }
  mutate<client::SessionArchive>(std::move(params), std::move(extras), cx);
}

void Desktop::acknowledge(ui::Context<Desktop>& cx) {
  const auto* s = selected_session();
  if (!s) return;
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  mutate<client::AttentionAck>(
      operations::acknowledge_params(*s, selection_.navigated(), now.count()), {}, cx);
}

// A restored or restarted run takes the place of the old one: its panes
// keep their places and it becomes the selection.
void Desktop::rebind_restored(const protocol::Session& session, ui::Context<Desktop>& cx) {
  if (const auto* selected = selected_session(); selected &&
                                                 selected->session_id == session.session_id &&
                                                 selected->launch_id != session.launch_id) {
    const auto old_launch = selected->launch_id;
    DesktopPanes w(*this, cx);
    panes_.rename_pane(w, old_launch, session.launch_id);
  }
  selection_.show(session.launch_id, std::nullopt);
  options_.cwd = session.cwd;
  archived_open_ = false;
  save_view();
}

// An archived run leaves every layout at once and the selection moves to
// the next session of its project.
void Desktop::leave_archived(const std::string& launch, ui::Context<Desktop>& cx) {
  DesktopPanes w(*this, cx);
  panes_.drop_archived(w, launch);
  panes_.move_off_archived(w, {launch});
}

}  // namespace tarv::app
