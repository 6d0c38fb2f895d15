#pragma once
// Archive and restore of one session as the window runs them: the
// service's recovery plan of the session decides what is offered, the
// user confirms where the plan asks for it, and the planned request goes
// through the window's one mutation path. It also resumes the shown
// session by itself when its agent was ended from outside or its archive
// was just undone, once per session; it owns which sessions those are.
// Stopping the selected run and restarting its agent ask the user first
// and go through the same mutation path once the selection and the
// connection are still the ones asked about. Acknowledging the selected
// session's attention goes through that path too.
// The window lends a `Host`: the operation road, the synced list, the
// archived page's rows, the selection, the run titles and its mutation
// path for the two planned requests.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "operations/acknowledge.hpp"
#include "operations/mutation_extras.hpp"
#include "operations/recovery_plan.hpp"
#include "operations/road.hpp"
#include "shell/background.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::app::operations {

class SessionActions {
 public:
  template <class W>
  struct Host {
    std::function<SessionActions&(W&)> self;
    Road<W> road;
    std::function<const std::vector<protocol::Session>&(const W&)> sessions;
    std::function<const std::vector<protocol::Session>&(const W&)> archived_rows;
    // The selected run, its record (kept when the list lost it) and the
    // counter a reply compares against.
    std::function<const std::optional<std::string>&(const W&)> launch;
    std::function<const std::optional<protocol::Session>&(const W&)> record;
    std::function<std::uint64_t(const W&)> epoch;
    std::function<std::string(const W&, const protocol::Session&)> title;
    std::function<void(W&, protocol::ArchiveParams, MutationExtras, ui::Context<W>&)> archive;
    std::function<void(W&, protocol::RecoveryParams, MutationExtras, ui::Context<W>&)> restore;
    std::function<const protocol::Session*(const W&)> selected;
    std::function<void(W&, protocol::StopTarget, ui::Context<W>&)> stop;
    std::function<void(W&, protocol::RestartParams, MutationExtras, ui::Context<W>&)> restart;
    // The run a notification navigated to, and the acknowledgement's request.
    std::function<const std::optional<protocol::NavigationTarget>&(const W&)> navigated;
    std::function<void(W&, protocol::InteractionParams, ui::Context<W>&)> acknowledge;
  };

  // The selected session archived, or one brought back by id (from the
  // list, the archived page or the selection's own record).
  template <class W>
  void archive(const protocol::Session* selected, W& w, const Host<W>& host, ui::Context<W>& cx);
  template <class W>
  void restore(const std::string& session_id, W& w, const Host<W>& host, ui::Context<W>& cx);
  template <class W>
  void prepare(protocol::Session session, bool restore, bool automatic, W& w, const Host<W>& host,
               ui::Context<W>& cx);
  // The selected run stopped, or its agent restarted (resuming its
  // conversation where the agent can), each after the user agreed.
  template <class W>
  void stop(W& w, const Host<W>& host, ui::Context<W>& cx);
  template <class W>
  void restart_agent(W& w, const Host<W>& host, ui::Context<W>& cx);
  // The selected session's attention marked as handled.
  template <class W>
  void acknowledge(W& w, const Host<W>& host, ui::Context<W>& cx);
  // Resumes the shown session by itself when it is due (once per session).
  template <class W>
  void recover_selected(W& w, const Host<W>& host, ui::Context<W>& cx);
  // An archive of `session_id` was undone: its resume says so, and it may
  // be resumed by itself again.
  void note_undone(const std::string& session_id) {
    undone_.insert(session_id);
    recovered_.erase(session_id);
  }

 private:
  template <class W>
  void plan_arrived(client::Result<protocol::RecoveryPlan> fetched, const PlanRequest& request,
                    std::optional<std::string> success_text, W& w, const Host<W>& host,
                    ui::Context<W>& cx);
  template <class W>
  void run_planned(PlannedAction action, std::uint64_t generation, std::uint64_t epoch,
                   std::optional<std::string> success_text, W& w, const Host<W>& host,
                   ui::Context<W>& cx);

  // Sessions whose archive was just undone; their automatic resume says so.
  std::set<std::string> undone_;
  // Sessions this window already tried to resume by itself (once each).
  std::set<std::string> recovered_;
};

// The hosts are the window's static tables: the tasks below keep a pointer
// to them, never a copy.

template <class W>
void SessionActions::archive(const protocol::Session* selected, W& w, const Host<W>& host,
                             ui::Context<W>& cx) {
  if (!selected) {
    host.road.status(w) = "请先选择要归档的会话。";
    cx.notify();
    return;
  }
  prepare(*selected, false, false, w, host, cx);
}

template <class W>
void SessionActions::stop(W& w, const Host<W>& host, ui::Context<W>& cx) {
  if (!host.road.ready(w, cx)) return;
  const auto* s = host.selected(w);
  if (!s) {
    host.road.status(w) = "请先选择要停止的会话。";
    cx.notify();
    return;
  }
  auto record = *s;
  std::string detail;
  switch (record.phase) {
    case domain::LaunchPhase::Exited:
    case domain::LaunchPhase::Stopped:
      host.road.status(w) = "该运行已经结束，无需再次停止。可保留记录或将其归档。";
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
  const auto client = host.road.client(w);
  const auto generation = client ? std::optional(client->generation()) : std::nullopt;
  const auto epoch = host.epoch(w);
  auto self = cx.weak_entity();
  const auto* h = &host;
  cx.app().dialogs().prompt(
      {ui::PromptLevel::Warning, "停止所选的 CLI 运行？", detail, {"取消", "停止运行"}},
      [self, h, record, generation, epoch](std::optional<std::size_t> answer) {
        if (answer != 1u) return;
        self.update([&](W& w, ui::Context<W>& cx) {
          bool same = h->epoch(w) == epoch && generation && h->road.current(w, *generation) &&
                      h->launch(w) == record.launch_id;
          if (!same) {
            h->road.warn(w, "会话选择或连接已变化，本次未停止；请重新核对当前运行。");
            cx.notify();
            return;
          }
          h->stop(w, protocol::StopTarget{record.launch_id}, cx);
        });
      });
}

template <class W>
void SessionActions::restart_agent(W& w, const Host<W>& host, ui::Context<W>& cx) {
  if (!host.road.ready(w, cx)) return;
  const auto* s = host.selected(w);
  if (!s) {
    host.road.status(w) = "请先选择要重启的会话。";
    cx.notify();
    return;
  }
  auto record = *s;
  const bool live =
      record.phase == domain::LaunchPhase::Starting || record.phase == domain::LaunchPhase::Running;
  if (!live || record.details.archived || !record.details.provider_id) {
    host.road.status(w) = "请选择正在运行的 Agent 会话。";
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
  const auto client = host.road.client(w);
  if (!client) return;
  const auto generation = client->generation();
  const auto epoch = host.epoch(w);
  auto self = cx.weak_entity();
  const auto* h = &host;
  cx.app().dialogs().prompt(
      {ui::PromptLevel::Warning, title, detail, {"取消", "重启"}},
      [self, h, record, generation, epoch, resume](std::optional<std::size_t> answer) {
        if (answer != 1u) return;
        self.update([&](W& w, ui::Context<W>& cx) {
          const auto* now = h->selected(w);
          bool same = h->epoch(w) == epoch && h->road.current(w, generation) && now &&
                      now->launch_id == record.launch_id && !now->details.archived &&
                      now->details.provider_id && now->details.can_resume == resume &&
                      (now->phase == domain::LaunchPhase::Starting ||
                       now->phase == domain::LaunchPhase::Running);
          if (!same) {
            h->road.warn(w, "会话、恢复条件或连接已变化，请重新选择重启方式。");
            cx.notify();
            return;
          }
          protocol::RestartParams params;
          params.session_id = record.session_id;
          params.expected_launch_id = record.launch_id;
          params.mode = resume ? protocol::RestartMode::Resume : protocol::RestartMode::Fresh;
          MutationExtras extras;
          extras.success_text = resume ? "已重启 Agent，并用官方恢复接上原对话。"
                                       : "已重启 Agent，并在这条会话记录中开始了新对话。";
          h->restart(w, params, std::move(extras), cx);
        });
      });
}

template <class W>
void SessionActions::restore(const std::string& session_id, W& w, const Host<W>& host,
                             ui::Context<W>& cx) {
  auto same = [&](const protocol::Session& s) { return s.session_id == session_id; };
  const protocol::Session* found = nullptr;
  const auto& sessions = host.sessions(w);
  if (auto it = std::ranges::find_if(sessions, same); it != sessions.end()) found = &*it;
  const auto& rows = host.archived_rows(w);
  if (auto it = std::ranges::find_if(rows, same); !found && it != rows.end()) found = &*it;
  if (const auto& record = host.record(w); !found && record && same(*record)) found = &*record;
  if (!found) {
    host.road.status(w) = "当前会话记录尚未加载，请先同步会话或归档列表。";
    cx.notify();
    return;
  }
  prepare(*found, true, false, w, host, cx);
}

template <class W>
void SessionActions::prepare(protocol::Session session, bool restore, bool automatic, W& w,
                             const Host<W>& host, ui::Context<W>& cx) {
  if (!host.road.ready(w, cx)) return;
  if (!restore && session.details.archived) {
    host.road.status(w) = std::string(already_archived_text);
    cx.notify();
    return;
  }
  auto client = host.road.client(w);
  if (!client) return;
  const PlanRequest request{client->generation(), host.epoch(w), session.launch_id, restore,
                            automatic};
  std::optional<std::string> success_text;
  std::string progress = "正在核对会话操作条件…";
  if (automatic) {
    success_text = undone_.erase(session.session_id)
                       ? "已撤销归档，并用官方恢复接上原对话，不会重发旧输入。"
                       : "上次运行被意外结束（例如 App "
                         "被强制退出或电脑重启），已用官方恢复接上原对话，不会重发旧输入。";
    progress = "上次运行被意外结束，正在用官方恢复接上原对话…";
  }
  const protocol::RecoveryParams params{session.session_id, session.launch_id,
                                        plan_purpose(restore, session)};
  auto guard = host.road.pipeline(w).hold();
  host.road.status(w) = std::move(progress);
  auto rx = runtime::background(cx.executor(), [client, params] {
    return client->template call<client::RecoveryPlanGet>(params);
  });
  if (!rx) {
    guard.release();
    plan_arrived(client::fail(rx.error()), request, std::move(success_text), w, host, cx);
    return;
  }
  const auto* h = &host;
  host.road.tasks(w).push_on(
      cx.executor(), cx.spawn([rx = std::move(*rx), guard = std::move(guard), request, success_text,
                               h](ui::WeakEntity<W> self) mutable -> ui::Task<> {
        auto fetched = co_await rx.recv();
        guard.release();
        if (!fetched) fetched = client::fail("recovery_plan_channel_closed");
        self.update([&](W& w, ui::Context<W>& cx) {
          h->self(w).plan_arrived(std::move(*fetched), request, success_text, w, *h, cx);
        });
      }));
  cx.notify();
}

template <class W>
void SessionActions::recover_selected(W& w, const Host<W>& host, ui::Context<W>& cx) {
  const auto& launch = host.launch(w);
  if (!launch || !host.road.idle(w)) return;
  const auto& sessions = host.sessions(w);
  auto it = std::ranges::find(sessions, *launch, &protocol::Session::launch_id);
  if (it == sessions.end() || !auto_recovery_due(*it, recovered_.contains(it->session_id),
                                                 undone_.contains(it->session_id)))
    return;
  recovered_.insert(it->session_id);
  // Started after the frame being drawn, as any command would be.
  const auto* h = &host;
  cx.app().defer([self = cx.weak_entity(), session = *it, h] {
    self.update(
        [&](W& w, ui::Context<W>& cx) { h->self(w).prepare(session, true, true, w, *h, cx); });
  });
}

template <class W>
void SessionActions::plan_arrived(client::Result<protocol::RecoveryPlan> fetched,
                                  const PlanRequest& request,
                                  std::optional<std::string> success_text, W& w,
                                  const Host<W>& host, ui::Context<W>& cx) {
  host.road.pipeline(w).arrived();
  const bool current =
      host.road.current(w, request.generation) && host.epoch(w) == request.selection_epoch;
  auto outcome = apply_plan(fetched, request, current);
  // Whatever the plan ended without an action says, nothing was done.
  if (!outcome.action && !outcome.status.empty())
    host.road.warn(w, std::move(outcome.status));
  else
    host.road.status(w) = std::move(outcome.status);
  cx.notify();
  if (!outcome.action) return;
  auto action = std::move(*outcome.action);
  if (!action.confirm || request.automatic) {
    run_planned(std::move(action), request.generation, request.selection_epoch,
                std::move(success_text), w, host, cx);
    return;
  }
  auto self = cx.weak_entity();
  const auto* h = &host;
  const ui::Prompt prompt{
      ui::PromptLevel::Warning, action.title, action.detail, {"取消", *action.confirm}};
  cx.app().dialogs().prompt(
      prompt, [self, action, request, success_text, h](std::optional<std::size_t> answer) {
        if (answer != 1u) return;
        self.update([&](W& w, ui::Context<W>& cx) {
          h->self(w).run_planned(action, request.generation, request.selection_epoch, success_text,
                                 w, *h, cx);
        });
      });
}

template <class W>
void SessionActions::run_planned(PlannedAction action, std::uint64_t generation,
                                 std::uint64_t epoch, std::optional<std::string> success_text, W& w,
                                 const Host<W>& host, ui::Context<W>& cx) {
  if (host.epoch(w) != epoch || !host.road.current(w, generation)) {
    host.road.warn(w, std::string(action_changed_text));
    cx.notify();
    return;
  }
  MutationExtras extras;
  extras.success_text = std::move(success_text);
  if (auto* restore = std::get_if<protocol::RecoveryParams>(&action.planned)) {
    host.restore(w, std::move(*restore), std::move(extras), cx);
    return;
  }
  auto params = std::get<protocol::ArchiveParams>(std::move(action.planned));
  extras.archived_launch = params.expected_launch_id;
  if (params.expected_launch_id) {
    const auto& sessions = host.sessions(w);
    if (auto it =
            std::ranges::find(sessions, *params.expected_launch_id, &protocol::Session::launch_id);
        it != sessions.end())
      extras.undo = UndoEntry{it->session_id, run_kind(*it), host.title(w, *it)};
  }
  host.archive(w, std::move(params), std::move(extras), cx);
}

template <class W>
void SessionActions::acknowledge(W& w, const Host<W>& host, ui::Context<W>& cx) {
  const auto* s = host.selected(w);
  if (!s) return;
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  host.acknowledge(w, acknowledge_params(*s, host.navigated(w), now.count()), cx);
}

}  // namespace tarv::app::operations
