#pragma once
// Selected material handed to another agent's terminal. The targets a
// selection offers are the live agents of its project in the order of the
// project's sidebar rows, the run it came from (or the selected one)
// first. A chosen target is checked, its pane shown and its terminal
// waited for (5 s at most); the service previews what it will paste, and
// only that previewed text is committed, through the same terminal stream,
// once, without Enter. The start and the outcome go through the window's
// operation pipeline. Nothing is kept between hand-offs: the window lends
// its sessions and rows, its selection, its pipeline, its live terminals
// and its status line.

#include <fmt/format.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "operations/handoff.hpp"
#include "operations/pipeline.hpp"
#include "shell/background.hpp"
#include "shell/tasks.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/operations.hpp"
#include "tarv/protocol/refusal.hpp"
#include "tarv/protocol/session_queries.hpp"
#include "tarv/ui/app.hpp"
#include "terminal/handoff_viewer.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app::handoff {

inline constexpr double viewer_wait_ms = 5000;
inline constexpr long viewer_poll_ms = 100;

// The viewer's errors are texts; a refusal code at their head is kept so
// the words can name it. Without the service's state it never counts as a
// settled refusal: a commit that failed so is reported as uncertain.
client::Error as_error(const std::string& message);

// The tone of the dot beside `word`, the status word the window shows for
// `session`: the one the session's list gives that same word, whether or
// not the window's list is known to be current, so a target's dot always
// matches its row's.
protocol::Tone status_tone(const protocol::Session& session, std::string_view word);

// What a selection's menu offers: the text to send (cleaned) and one
// entry per live agent of its project.
struct SelectionSend {
  std::string material;
  std::vector<operations::SendEntry> entries;
};
// Runs once the service confirmed the paste, never before nor otherwise.
using Delivered = std::function<void()>;

// What a hand-off started with, checked again before it commits.
struct Request {
  std::string session_id;
  std::string launch_id;
  std::string text;
  std::string title;
  std::uint64_t selection_epoch = 0;
  std::uint64_t generation = 0;
  Delivered delivered;
};

struct HandOff {
  template <class W>
  struct Host {
    std::function<const std::vector<protocol::Session>&(const W&)> sessions;
    std::function<const protocol::Session*(const W&)> selected;
    std::function<const std::optional<std::string>&(const W&)> selected_launch;
    std::function<std::uint64_t(const W&)> selection_epoch;
    // The current folder.
    std::function<std::string(const W&)> folder;
    // The folder's session rows in the sidebar's order, shown then folded.
    std::function<std::vector<protocol::Session>(const W&, const std::string&)> folder_rows;
    // A session's title and status word as the window shows them.
    std::function<std::string(const W&, const protocol::Session&)> title;
    std::function<std::string(const W&, const protocol::Session&)> status_word;
    std::function<bool(const W&, std::uint64_t)> current_connection;
    std::function<std::shared_ptr<client::CoreClient>(const W&)> client;
    std::function<std::optional<ui::Entity<terminal::TerminalView>>(const W&, const std::string&)>
        live_view;
    // Selects the run (unless it is selected) and asks for its terminal to
    // take the keyboard.
    std::function<void(W&, const std::string&, ui::Context<W>&)> select_run;
    // Whether an action may start now; the window says why not.
    std::function<bool(W&, ui::Context<W>&)> action_ready;
    std::function<OperationPipeline&(W&)> pipeline;
    std::function<tasks::Tasks&(W&)> tasks;
    // The slot of the operation whose reply the window waits for.
    std::function<ui::Task<>&(W&)> operation_task;
    // The status line: a plain text, a warning, a success.
    std::function<void(W&, std::string)> say;
    std::function<void(W&, std::string)> warn;
    std::function<void(W&, std::string)> succeed;
    // A failed call's sentence, and whether it is the service's refusal.
    std::function<std::string(const client::Error&)> failure_text;
    std::function<bool(const client::Error&)> is_refusal;
  };

  // The selection of run `source`'s terminal: the project is that run's; a
  // run no longer listed falls back to the selection's, then to the
  // window's folder.
  template <class W>
  static SelectionSend selection(const std::string& source, std::string_view selected,
                                 const Host<W>& host, const W& w);
  // `material` from anywhere in `folder` (a document's lines); `source` is
  // the run it came from, if any.
  template <class W>
  static SelectionSend offer(const std::string& folder, const std::optional<std::string>& source,
                             std::string material, std::string_view source_label,
                             const Host<W>& host, const W& w);
  // Hands `material` to the live agent of run `launch`.
  template <class W>
  static void send(const std::string& launch, std::string material, Delivered delivered,
                   const Host<W>& host, W& w, ui::Context<W>& cx);

 private:
  // The target's hand-off viewer; none while its terminal is not attached,
  // the reason when the selection or the connection moved on.
  template <class W>
  static std::optional<std::expected<terminal::HandoffViewer, std::string>> viewer_for(
      const Request& request, const Host<W>& host, const W& w);
  template <class W>
  static void previewed(std::expected<protocol::HandoffPreview, std::string> preview,
                        const Request& request, const terminal::HandoffViewer& viewer,
                        const Host<W>& host, W& w, ui::Context<W>& cx);
  template <class W>
  static void committed(std::expected<protocol::Handoff, std::string> result,
                        const std::string& title, const Delivered& delivered, const Host<W>& host,
                        W& w, ui::Context<W>& cx);
  template <class W>
  static const protocol::Session* find(const Host<W>& host, const W& w, const std::string& launch) {
    for (const auto& s : host.sessions(w))
      if (s.launch_id == launch) return &s;
    return nullptr;
  }
};

template <class W>
SelectionSend HandOff::selection(const std::string& source, std::string_view selected,
                                 const Host<W>& host, const W& w) {
  std::string folder = host.folder(w);
  const auto* selected_session = host.selected(w);
  const auto* from = host.selected_launch(w) == source ? selected_session : find(host, w, source);
  if (from)
    folder = from->cwd;
  else if (selected_session)
    folder = selected_session->cwd;
  return offer(folder, source, operations::clean(selected), operations::to_this_session, host, w);
}

template <class W>
SelectionSend HandOff::offer(const std::string& folder, const std::optional<std::string>& source,
                             std::string material, std::string_view source_label,
                             const Host<W>& host, const W& w) {
  // Text from a project's files or changes goes first to the selected run.
  const auto reference = source ? source : host.selected_launch(w);
  if (!source) source_label = operations::to_current_session;
  std::vector<operations::SendChoice> choices;
  for (const auto& t : operations::send_targets(host.folder_rows(w, folder), folder, reference)) {
    auto word = host.status_word(w, t.session);
    const auto tone = status_tone(t.session, word);
    choices.push_back({t.session.launch_id, host.title(w, t.session), t.session.details.launcher_id,
                       std::move(word), t.blocked, tone});
  }
  return {std::move(material), operations::send_entries(choices, reference, source_label)};
}

template <class W>
void HandOff::send(const std::string& launch, std::string material, Delivered delivered,
                   const Host<W>& host, W& w, ui::Context<W>& cx) {
  const auto refuse = [&](std::string text) {
    host.warn(w, std::move(text));
    cx.notify();
  };
  if (material.size() > operations::handoff_limit)
    return refuse("选中的内容太多，一次放不下（上限约 60 KB），请少选一些再发。");
  if (!host.action_ready(w, cx)) return;
  const auto* target = find(host, w, launch);
  if (!target) return refuse("目标会话已经不在列表里，没有粘贴。");
  if (auto why = operations::target_blocker(*target))
    return refuse(*why + std::string(operations::nothing_pasted));
  auto client = host.client(w);
  if (!client) return;
  Request request{target->session_id,     launch, std::move(material),
                  host.title(w, *target), 0,      client->generation(),
                  std::move(delivered)};
  host.select_run(w, launch, cx);
  request.selection_epoch = host.selection_epoch(w);
  auto guard = host.pipeline(w).hold();
  host.say(w, fmt::format("正在发给「{}」…", request.title));
  const double start = cx.app().clock().now_ms();
  const auto* h = &host;
  host.tasks(w).push_on(cx.executor(), cx.spawn([request, start, h, guard = std::move(guard)](
                                                    ui::WeakEntity<W> self) mutable -> ui::Task<> {
    for (;;) {
      ui::Executor* executor = nullptr;
      double now = 0;
      std::optional<std::expected<terminal::HandoffViewer, std::string>> found;
      self.update([&](W& w, ui::Context<W>& cx) {
        executor = &cx.executor();
        now = cx.app().clock().now_ms();
        found = viewer_for(request, *h, w);
      });
      if (!executor) co_return;
      std::optional<std::string> ended;
      if (found && !*found) ended = found->error() + std::string(operations::nothing_pasted);
      if (!found && now - start >= viewer_wait_ms)
        ended = fmt::format("「{}」的终端还没连上，没有粘贴；等它显示出来再发。", request.title);
      if (ended) {
        guard.release();
        self.update([&](W& w, ui::Context<W>& cx) {
          h->warn(w, *ended);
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
      auto rx = runtime::background(*executor, [viewer, params] { return viewer.prepare(params); });
      std::expected<protocol::HandoffPreview, std::string> preview =
          std::unexpected(std::string("handoff_prepare_channel_closed"));
      if (!rx) {
        preview = std::unexpected(rx.error());
      } else if (auto got = co_await rx->recv()) {
        preview = std::move(*got);
      }
      guard.release();
      self.update([&](W& w, ui::Context<W>& cx) {
        previewed(std::move(preview), request, viewer, *h, w, cx);
      });
      co_return;
    }
  }));
  cx.notify();
}

template <class W>
std::optional<std::expected<terminal::HandoffViewer, std::string>> HandOff::viewer_for(
    const Request& request, const Host<W>& host, const W& w) {
  if (host.selection_epoch(w) != request.selection_epoch ||
      !host.current_connection(w, request.generation))
    return std::unexpected(std::string("已经切到别处，"));
  auto view = host.live_view(w, request.launch_id);
  if (!view) return std::nullopt;
  auto viewer = view->read().handoff_viewer(request.launch_id);
  if (!viewer) return std::nullopt;  // not attached yet
  return *viewer;
}

template <class W>
void HandOff::previewed(std::expected<protocol::HandoffPreview, std::string> preview,
                        const Request& request, const terminal::HandoffViewer& viewer,
                        const Host<W>& host, W& w, ui::Context<W>& cx) {
  auto& pipeline = host.pipeline(w);
  pipeline.arrived();
  const auto refuse = [&](std::string text) {
    host.warn(w, std::move(text));
    cx.notify();
  };
  if (!preview) return refuse(*operations::handoff_error(as_error(preview.error()), false));
  if (preview->session_id != request.session_id || preview->launch_id != request.launch_id)
    return refuse("目标对不上，没有粘贴。");
  if (host.selection_epoch(w) != request.selection_epoch ||
      !host.current_connection(w, request.generation))
    return refuse("已经切到别处，没有粘贴。");
  const auto* target = find(host, w, request.launch_id);
  if (!target) return refuse("目标会话已经不在列表里，没有粘贴。");
  if (auto why = operations::target_blocker(*target))
    return refuse(*why + std::string(operations::nothing_pasted));
  auto view = host.live_view(w, request.launch_id);
  if (!view) return refuse("目标终端已经关闭，没有粘贴。");
  std::expected<void, std::string> focused;
  view->update([&](terminal::TerminalView& v, ui::Context<terminal::TerminalView>& vcx) {
    focused = v.focus_for_handoff(request.launch_id, viewer, vcx);
  });
  if (!focused) return refuse("目标终端现在不能输入（可能只在查看），没有粘贴。");

  auto ticket = pipeline.start();
  auto guard = std::move(ticket.guard);
  const protocol::HandoffCommitParams params{
      std::string(protocol::desktop_caller_id),
      ticket.request_id(),
      {preview->session_id, preview->launch_id, 0, request.text},
      preview->preview_digest};
  auto rx = runtime::background(cx.executor(), [viewer, params] { return viewer.commit(params); });
  if (!rx) {
    guard.release();
    committed(std::unexpected(rx.error()), request.title, request.delivered, host, w, cx);
    return;
  }
  const auto* h = &host;
  host.operation_task(w) =
      cx.spawn([rx = std::move(*rx), guard = std::move(guard), title = request.title,
                delivered = request.delivered, h](ui::WeakEntity<W> self) mutable -> ui::Task<> {
        auto result = co_await rx.recv();
        guard.release();
        if (!result) result = std::unexpected(std::string("handoff_commit_channel_closed"));
        self.update([&](W& w, ui::Context<W>& cx) {
          committed(std::move(*result), title, delivered, *h, w, cx);
        });
      });
  cx.notify();
}

template <class W>
void HandOff::committed(std::expected<protocol::Handoff, std::string> result,
                        const std::string& title, const Delivered& delivered, const Host<W>& host,
                        W& w, ui::Context<W>& cx) {
  auto& pipeline = host.pipeline(w);
  pipeline.arrived();
  const auto prefix = fmt::format("「{}」：", title);
  if (!result) {
    const auto error = as_error(result.error());
    pipeline.settle(!host.is_refusal(error));
    const auto text = operations::handoff_error(error, true);
    host.warn(w, prefix + (text ? *text : host.failure_text(error)));
  } else if (operations::delivered(*result)) {
    pipeline.settle(false);
    host.succeed(w, prefix + operations::delivery_feedback(*result));
    if (delivered) delivered();
  } else {
    pipeline.settle(true);
    host.warn(w, prefix + operations::delivery_feedback(*result));
  }
  cx.notify();
}

}  // namespace tarv::app::handoff
