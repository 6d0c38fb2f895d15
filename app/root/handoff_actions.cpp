// Selected material handed to another agent's terminal: the target is
// checked, its pane shown and its terminal waited for (5 s at most); the
// service previews what it will paste, and only that previewed text is
// committed, through the same terminal stream, once, without Enter.

#include <fmt/format.h>

#include "navigation/selection.hpp"
#include "operations/handoff.hpp"
#include "operations/operation_texts.hpp"
#include "root/desktop.hpp"
#include "shell/background.hpp"
#include "sidebar/triage.hpp"
#include "tarv/client/operations.hpp"
#include "tarv/display/sidebar_projection.hpp"
#include "tarv/protocol/refusal.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app {

namespace {

// Carries a hand-off through steps separated by waiting. send_material checks and selects the
// target, then starts a task that polls for its viewer and asks for a preview; handoff_previewed
// repeats the checks and sends the commit; handoff_committed turns the answer into a notice. The
// request takes the selection epoch and connection generation along, so a later step can tell that
// the window has moved on. A pipeline guard is held during each wait and released before the next
// step runs. selection_send and hand_off_send only prepare the choices offered beforehand.
constexpr double viewer_wait_ms = 5000;
// The first look happens without a sleep, then one follows each pause, so the limit allows for
// about 5000 / 100 = 50 pauses.
constexpr long viewer_poll_ms = 100;

// The viewer's errors are texts; a refusal code at their head is kept so
// the words can name it. Without the service's state it never counts as a
// settled refusal: a commit that failed so is reported as uncertain.
client::Error as_error(const std::string& message) {
  if (!protocol::Refusal::of(message)) return client::Error(message);
  protocol::RpcError rpc;
  rpc.message = message;
  return client::Error(std::move(rpc));
}

}  // namespace

Desktop::SelectionSend Desktop::selection_send(const std::string& source,
                                               std::string_view selected) const {
  // The project is the source run's; a run no longer listed falls back to
  // the selection's, then to the window's folder.
  std::string folder = options_.cwd.string();
  const auto* selected_session = this->selected_session();
  // When the source is the selected run, the session already at hand is used and the list is not
  // searched.
  const auto* from = selection_.launch() == source
                         ? selected_session
                         : selection::find_launch(connection_.data().sessions, source);
  if (from)
    folder = from->cwd;
  else if (selected_session)
    folder = selected_session->cwd;
  // Only the folder falls back; the source id is passed on unchanged even when its run is no
  // longer listed.
  return hand_off_send(folder, source, operations::clean(selected));
}

// Returns the material with the menu entries for it; nothing is sent here. With a source, that run
// is the reference for the targets; without one the selected run is, and the caller's label is
// replaced to say so.
Desktop::SelectionSend Desktop::hand_off_send(const std::string& folder,
                                              const std::optional<std::string>& source,
                                              std::string material,
                                              std::string_view source_label) const {
  // Text from a project's files or changes goes first to the selected run.
  const auto reference = source ? source : selection_.launch();
  if (!source) source_label = operations::to_current_session;
  // The targets stand in the order of the folder's rows in the sidebar.
  const auto in = sidebar_inputs();
  const auto rows = sidebar::group_rows(in, sidebar_, folder, status::now_ms());
  // The groups hold pointers while send_targets is given sessions, so they are copied. Shown rows
  // come before folded ones, and a run folded away in the sidebar can still be a target.
  std::vector<protocol::Session> listed;
  for (const auto* group : {&rows.shown, &rows.folded})
    for (const auto* s : *group) listed.push_back(*s);
  std::vector<operations::SendChoice> choices;
  for (const auto& t : operations::send_targets(listed, folder, reference))
    choices.push_back(
        {t.session.launch_id, activity::session_title(t.session, connection_.data().launchers),
         t.session.details.launcher_id,
         std::string(display::signal(t.session, connection_.data().synced).label), t.blocked});
  return {std::move(material), operations::send_entries(choices, reference, source_label)};
}

// Checks run before anything changes, so a refusal leaves the selection as it was. The callback
// `delivered` travels with the request and runs only after a commit that is reported as delivered.
void Desktop::send_material(const std::string& launch, std::string material,
                            ui::Context<Desktop>& cx, Delivered delivered) {
  const auto refuse = [&](std::string text) {
    set_notice(status::NoticeTone::Warning, std::move(text));
    cx.notify();
  };
  // size() counts bytes, not characters: at three bytes for a common Chinese character, 60 KB is
  // only about 20,000 of them.
  if (material.size() > operations::handoff_limit)
    return refuse("选中的内容太多，一次放不下（上限约 60 KB），请少选一些再发。");
  if (!action_ready(cx)) return;
  const auto* target = selection::find_launch(connection_.data().sessions, launch);
  if (!target) return refuse("目标会话已经不在列表里，没有粘贴。");
  if (auto why = operations::target_blocker(*target))
    return refuse(*why + std::string(operations::nothing_pasted));
  if (!connection_.client()) return;
  // The request owns its copies, because `target` points into the session list and must not be
  // relied on across the waits. The title is kept so that later notices can name the run even if
  // it has left the list. The 0 is the epoch, filled in below.
  HandoffRequest request{target->session_id,
                         launch,
                         std::move(material),
                         activity::session_title(*target, connection_.data().launchers),
                         0,
                         connection_.client()->generation(),
                         std::move(delivered)};
  if (selection_.launch() != launch) select_launch(launch, cx);
  focus_terminal_ = true;
  // Read after select_launch, since selecting may itself advance the epoch; an earlier value could
  // make the hand-off's own selection look like the user moving away.
  request.selection_epoch = selection_.epoch();
  auto guard = pipeline_.hold();
  status_ = fmt::format("正在发给「{}」…", request.title);
  const double start = app_.clock().now_ms();
  tasks_.push_on(cx.executor(), cx.spawn([request, start, guard = std::move(guard)](
                                             ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
    for (;;) {
      // Set only inside the update, so it is still null when the window is gone, and the task then
      // ends without a word.
      ui::Executor* executor = nullptr;
      double now = 0;
      // Three answers: empty means not attached yet and keeps the loop going, an error ends it,
      // and a viewer leads on to the preview.
      std::optional<std::expected<terminal::HandoffViewer, std::string>> found;
      self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
        executor = &cx.executor();
        now = d.app_.clock().now_ms();
        found = d.handoff_viewer_for(request);
      });
      if (!executor) co_return;
      std::optional<std::string> ended;
      if (found && !*found) ended = found->error() + std::string(operations::nothing_pasted);
      // Started at 1000 ms, a look at 5900 sleeps again and one at 6000 gives up. A viewer found
      // on that last look is still used, because only an empty answer times out.
      if (!found && now - start >= viewer_wait_ms)
        ended = fmt::format("「{}」的终端还没连上，没有粘贴；等它显示出来再发。", request.title);
      if (ended) {
        guard.release();
        self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
          d.set_notice(status::NoticeTone::Warning, *ended);
          cx.notify();
        });
        co_return;
      }
      if (!found) {
        co_await executor->sleep(ui::Millis(viewer_poll_ms));
        continue;
      }
      const auto viewer = **found;
      const protocol::HandoffPrepareParams params{request.session_id, request.launch_id, 0,
                                                  request.text};
      // The call gets its own copies of viewer and params, so it does not depend on this task's
      // frame while it runs.
      auto rx = runtime::background(*executor, [viewer, params] { return viewer.prepare(params); });
      // Stands as the result if the channel closes without a value, so the next step always
      // receives either a preview or an error.
      std::expected<protocol::HandoffPreview, std::string> preview =
          std::unexpected(std::string("handoff_prepare_channel_closed"));
      if (!rx) {
        preview = std::unexpected(rx.error());
      } else if (auto got = co_await rx->recv()) {
        preview = std::move(*got);
      }
      guard.release();
      self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
        d.handoff_previewed(std::move(preview), request, viewer, cx);
      });
      co_return;
    }
  }));
  cx.notify();
}

// The error is half a sentence ending in a comma; the caller appends the words that nothing was
// pasted. A changed selection or connection is tested first, so it ends the wait even if the
// terminal is attached.
std::optional<std::expected<terminal::HandoffViewer, std::string>> Desktop::handoff_viewer_for(
    const HandoffRequest& request) const {
  if (selection_.epoch() != request.selection_epoch || !current_connection(request.generation))
    return std::unexpected(std::string("已经切到别处，"));
  auto view = live_.view(request.launch_id);
  if (!view) return std::nullopt;
  auto viewer = view->read().handoff_viewer(request.launch_id);
  if (!viewer) return std::nullopt;  // not attached yet
  return *viewer;
}

// The user may have moved on, or the target ended, while the preview was made, so the conditions
// tested before the wait are tested again here, just before the commit.
void Desktop::handoff_previewed(std::expected<protocol::HandoffPreview, std::string> preview,
                                const HandoffRequest& request,
                                const terminal::HandoffViewer& viewer, ui::Context<Desktop>& cx) {
  pipeline_.arrived();
  const auto refuse = [&](std::string text) {
    set_notice(status::NoticeTone::Warning, std::move(text));
    cx.notify();
  };
  if (!preview) return refuse(*operations::handoff_error(as_error(preview.error()), false));
  if (preview->session_id != request.session_id || preview->launch_id != request.launch_id)
    return refuse("目标对不上，没有粘贴。");
  if (selection_.epoch() != request.selection_epoch || !current_connection(request.generation))
    return refuse("已经切到别处，没有粘贴。");
  const auto* target = selection::find_launch(connection_.data().sessions, request.launch_id);
  if (!target) return refuse("目标会话已经不在列表里，没有粘贴。");
  if (auto why = operations::target_blocker(*target))
    return refuse(*why + std::string(operations::nothing_pasted));
  auto view = live_.view(request.launch_id);
  if (!view) return refuse("目标终端已经关闭，没有粘贴。");
  std::expected<void, std::string> focused;
  view->update([&](terminal::TerminalView& v, ui::Context<terminal::TerminalView>& vcx) {
    // Takes the same viewer that made the preview, and that viewer also sends the commit below.
    focused = v.focus_for_handoff(request.launch_id, viewer, vcx);
  });
  if (!focused) return refuse("目标终端现在不能输入（可能只在查看），没有粘贴。");

  // Started only after the last check, so the refusals above leave no operation behind to be
  // settled.
  auto ticket = pipeline_.start();
  auto guard = std::move(ticket.guard);
  // The digest from the preview goes with the text, tying the commit to what was previewed.
  const protocol::HandoffCommitParams params{
      std::string(protocol::desktop_caller_id),
      ticket.request_id(),
      {preview->session_id, preview->launch_id, 0, request.text},
      preview->preview_digest};
  auto rx = runtime::background(cx.executor(), [viewer, params] { return viewer.commit(params); });
  if (!rx) {
    // A commit that could not be started ends in the same method as one that was answered, with
    // the guard released first on both ways.
    guard.release();
    handoff_committed(std::unexpected(rx.error()), request.title, request.delivered, cx);
    return;
  }
  // Title and callback are copied because `request` is a reference to the calling task's object,
  // which may be gone before the answer comes.
  operation_task_ =
      cx.spawn([rx = std::move(*rx), guard = std::move(guard), title = request.title,
                delivered = request.delivered](ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
        auto result = co_await rx.recv();
        guard.release();
        if (!result) result = std::unexpected(std::string("handoff_commit_channel_closed"));
        self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
          d.handoff_committed(std::move(*result), title, delivered, cx);
        });
      });
  cx.notify();
}

void Desktop::handoff_committed(std::expected<protocol::Handoff, std::string> result,
                                const std::string& title, const Delivered& delivered,
                                ui::Context<Desktop>& cx) {
  pipeline_.arrived();
  const auto prefix = fmt::format("「{}」：", title);
  if (!result) {
    const auto error = as_error(result.error());
    // An error that does not count as a refusal settles as true, like an answer that came back
    // undelivered: the text may or may not have arrived. Refusals and confirmed deliveries settle
    // as false.
    pipeline_.settle(!commands::is_refusal(error));
    const auto text = operations::handoff_error(error, true);
    set_notice(status::NoticeTone::Warning,
               prefix + (text ? *text : commands::operation_error_message(error)));
  } else if (operations::delivered(*result)) {
    pipeline_.settle(false);
    set_notice(status::NoticeTone::Success, prefix + operations::delivery_feedback(*result));
    // May be empty, as not every sender has something to do after delivery.
    if (delivered) delivered();
  } else {
    pipeline_.settle(true);
    set_notice(status::NoticeTone::Warning, prefix + operations::delivery_feedback(*result));
  }
  cx.notify();
}

}  // namespace tarv::app
