// What `Desktop` lends the operation flows its areas run (the one
// pipeline, the client and its current generation, the guard's refusal,
// the status line and the task list), and what the mutation path's
// replies change in the window.

#include <fmt/format.h>

#include <algorithm>

#include "navigation/selection.hpp"
#include "root/desktop.hpp"
#include "root/desktop_panes.hpp"
#include "shell/readiness.hpp"
#include "sidebar/project_choice.hpp"

namespace tarv::app {

const operations::Road<Desktop>& Hosts::road() {
  static const operations::Road<Desktop> road{
      [](Desktop& d) -> OperationPipeline& { return d.pipeline_; },
      [](Desktop& d) { return d.connection_.client(); },
      [](const Desktop& d, std::uint64_t generation) { return d.connection_.current(generation); },
      [](Desktop& d, ui::Context<Desktop>& cx) { return d.action_ready(cx); },
      [](const Desktop& d) {
        return !d.pipeline_.refusal(d.connection_.state(), d.connection_.data().synced);
      },
      [](Desktop& d) -> std::string& { return d.status_; },
      [](Desktop& d, std::string text) {
        d.set_notice(status::NoticeTone::Warning, std::move(text));
      },
      [](Desktop& d, std::string text) {
        d.set_notice(status::NoticeTone::Success, std::move(text));
      },
      [](Desktop& d) -> tasks::Tasks& { return d.tasks_; }};
  return road;
}

// What an answered request of the mutation path changes in the window:
// the restored run's panes and selection, the acknowledged attention, the
// selection of a removed run, the run an archive took out, the folder a
// removed project leaves, the archived page and the catalogue read again.
const operations::MutationPath::Host<Desktop>& Hosts::mutation_host() {
  using Cx = ui::Context<Desktop>;
  static const operations::MutationPath::Host<Desktop> host{
      .self = [](Desktop& d) -> operations::MutationPath& { return d.mutations_; },
      .road = road(),
      .epoch = [](const Desktop& d) { return d.selection_.epoch(); },
      .landed =
          [](Desktop& d, std::string_view method, const operations::MutationReply& reply,
             std::uint64_t generation, std::uint64_t epoch,
             const operations::MutationExtras& extras, Cx& cx) {
            const bool succeeded = reply.state == protocol::OperationState::Succeeded;
            if ((method == "session.restart" || method == "session.restore") && succeeded &&
                d.selection_.epoch() == epoch &&
                (d.connection_.current(generation) ||
                 selection::find_launch(d.connection_.data().sessions, reply.session.launch_id))) {
              // A restored or restarted run takes the place of the old
              // one: its panes keep their places and it becomes the
              // selection, in its folder.
              const auto& session = reply.session;
              if (const auto* selected = d.selected_session();
                  selected && selected->session_id == session.session_id &&
                  selected->launch_id != session.launch_id) {
                const auto old_launch = selected->launch_id;
                DesktopPanes w(d, cx);
                d.panes_.rename_pane(w, old_launch, session.launch_id);
              }
              d.selection_.show(session.launch_id, std::nullopt);
              d.options_.cwd = session.cwd;
              d.archived_sessions_.set_shown(false);
              d.save_view();
            }
            if (method == "attention.ack") d.selection_.acknowledged();
            if (method == "session.remove" || method == "workspace.remove") {
              if (d.selection_.launch() &&
                  std::ranges::find(reply.removed_launches, *d.selection_.launch()) !=
                      reply.removed_launches.end()) {
                // The page the removal was made on stays as it was.
                const bool page_open = d.archived_sessions_.shown();
                d.selecting(cx).record(nullptr);
                d.archived_sessions_.set_shown(page_open);
              }
              d.archived_sessions_.page().picks.clear();
            }
            if (extras.archived_launch && succeeded) {
              // An archived run leaves every layout at once and the
              // selection moves to the next session of its project.
              DesktopPanes w(d, cx);
              d.panes_.drop_archived(w, *extras.archived_launch);
              d.panes_.move_off_archived(w, {*extras.archived_launch});
            }
            if (extras.left_folder && succeeded)
              d.selecting(cx).project_gone(*extras.left_folder, d.selection_.epoch() == epoch);
            if (method == "session.remove" || method == "session.restore" ||
                method == "session.archive" || method == "workspace.remove") {
              // The reply's own words stay; the page reloads quietly behind them.
              const auto feedback = d.status_;
              d.archived_sessions_.load(d.archived_sessions_.page().offset, d, archived_host(), cx);
              d.status_ = feedback;
            }
            // A project or launcher change may have moved, renamed or
            // replaced others: the service's catalogue is read again,
            // whatever the reply said.
            if (operations::changes_catalogue(method)) d.catalogue_.reload(catalogue_host(), d, cx);
          },
      .offer_undo =
          [](Desktop& d, const operations::UndoEntry& undo, Cx& cx) {
            d.batches_.offer_undo({{undo.session_id, undo.run_kind}},
                                  fmt::format("已归档“{}”", undo.title), d, batches_host(), cx);
          },
      .folder = [](const Desktop& d) { return d.options_.cwd.string(); },
      .may_open_in =
          [](const Desktop& d, const std::string& folder) {
            return selection::may_start_in(d.options_.launch_requested, selection_host().places(d),
                                           folder);
          },
      .wait_for_project =
          [](Desktop& d, const std::optional<std::string>& launcher, Cx& cx) {
            d.status_ = launcher ? std::string(project_choice::waiting_agent_text)
                                 : "请先选择项目文件夹；选择后再打开 Agent 会话。";
            d.project_add_.wait_for(project_choice::WaitingLaunch{launcher});
            d.project_add_.choose(d, project_add_host(), cx);
          },
      .listed =
          [](const Desktop& d, const std::string& launch) {
            return selection::find_launch(d.connection_.data().sessions, launch) != nullptr;
          },
      .opened =
          [](Desktop& d, const protocol::Session& session,
             const std::optional<std::string>& prefill, Cx& cx) {
            const auto& launch = session.launch_id;
            if (prefill) {
              // The agent just started may have changed its sign-in: ask again later.
              readiness::mark_stale(d.app_);
              if (auto view = d.live_.view(launch))
                view->update(
                    [&](terminal::TerminalView& v, ui::Context<terminal::TerminalView>& vcx) {
                      v.queue_prefill(*prefill, vcx);
                    });
              else
                d.pending_prefills_[launch] = *prefill;  // the terminal view types it once attached
            }
            // A split asked for on the wall keeps the wall; any other start
            // shows the new run in its project.
            if (!d.panes_.pending_split || d.panes_.pending_split->board) {
              DesktopPanes panes(d, cx);
              d.panes_.go_to_project(panes);
            }
            // Selected like any other run: a visit Back returns from, the
            // pages over the panes closed, the keys to its terminal, its row
            // in view.
            const auto record = session;
            d.selecting(cx).record(&record);
            d.focus_terminal_ = true;
            d.column_.reveal_located(d, record.cwd);
            d.save_view();
          }};
  return host;
}

}  // namespace tarv::app
