#pragma once
// The window's one path for a guarded state-changing request of its own
// (a session opened, stop, restart, rename, archive, restore, acknowledge,
// removals, project changes): refused with the pipeline's words while another operation is
// out or the connection is not ready, sent under the ticket's request id,
// its reply read as one record whatever the method, and settled as every
// operation is: a refusal changed nothing, any other failure leaves its
// outcome to the receipt check, and an outcome short of success is said
// as a warning. It owns the slot of the operation in flight. The window
// lends a `Host`: the operation road, the selection's counter, the folder
// a session opens in, and what a reply changes in the window besides the
// status line.

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "operations/mutation_extras.hpp"
#include "operations/operation_texts.hpp"
#include "operations/road.hpp"
#include "shell/background.hpp"
#include "tarv/client/operations.hpp"
#include "tarv/text/utf8.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::app::operations {

// What the reply step reads of a reply record.
struct MutationReply {
  protocol::Session session;
  protocol::OperationState state = protocol::OperationState::Unknown;
  // A removal's reply: the runs gone and whether some files are left.
  std::vector<std::string> removed_launches;
  bool cache_cleanup_pending = false;
};

// A method's reply as the one record.
template <class M>
client::Result<MutationReply> mutation_reply_of(client::Result<typename M::Result> reply) {
  if (!reply) return std::unexpected(reply.error());
  if constexpr (std::is_same_v<typename M::Result, protocol::Removed>)
    // A removal's reply has no state: it is a success.
    return MutationReply{{},
                         protocol::OperationState::Succeeded,
                         std::move(reply->removed_launches),
                         !reply->cache_cleanup_pending.empty()};
  else if constexpr (std::is_same_v<typename M::Result, protocol::Applied>)
    // A project change has no state: applied is a success.
    return MutationReply{{},
                         protocol::OperationState::Succeeded,
                         std::move(reply->removed_launches),
                         !reply->cache_cleanup_pending.empty()};
  else if constexpr (std::is_same_v<typename M::Result, protocol::WorkspaceSaved>)
    // A saved project has no state: stored is a success.
    return MutationReply{{}, protocol::OperationState::Succeeded, {}, false};
  else if constexpr (std::is_same_v<typename M::Result, protocol::SessionUpdated>)
    // An update without a state is a plain success.
    return MutationReply{std::move(reply->session),
                         reply->operation_state.value_or(protocol::OperationState::Succeeded),
                         {},
                         false};
  else
    return MutationReply{std::move(reply->session), reply->operation_state, {}, false};
}

// A session to open: its program, the launcher and title it starts with,
// a text typed into its terminal once ready, and its folder (the window's
// current one when none).
struct OpenRequest {
  std::string command;
  std::vector<std::string> args;
  std::optional<std::string> launcher;
  std::optional<std::string> title;
  std::optional<std::string> prefill;
  std::optional<std::string> folder;
};

class MutationPath {
 public:
  template <class W>
  struct Host {
    std::function<MutationPath&(W&)> self;
    Road<W> road;
    // The selection's counter a reply compares against.
    std::function<std::uint64_t(const W&)> epoch;
    // What an answered request changes in the window besides the status
    // line (the selection, the panes, the archived page, the catalogue),
    // before the pipeline settles; `generation` and `epoch` as it started.
    std::function<void(W&, std::string_view method, const MutationReply&, std::uint64_t generation,
                       std::uint64_t epoch, const MutationExtras&, ui::Context<W>&)>
        landed;
    // The undo offer of a succeeded archive, made after its outcome.
    std::function<void(W&, const UndoEntry&, ui::Context<W>&)> offer_undo;
    // The window's current folder, and whether a session may open in it
    // (a project's or a worktree's, or any when the window was started
    // for a session).
    std::function<std::string(const W&)> folder;
    std::function<bool(const W&, const std::string& folder)> may_open_in;
    // A launch in a folder that is no project waits for one: the window
    // says so and asks for the folder.
    std::function<void(W&, const std::optional<std::string>& launcher, ui::Context<W>&)>
        wait_for_project;
    std::function<bool(const W&, const std::string& launch)> listed;
    // The run just opened shown (its prefill handed to its terminal).
    std::function<void(W&, const protocol::Session&, const std::optional<std::string>& prefill,
                       ui::Context<W>&)>
        opened;
  };

  // The host is the window's static table: the task keeps a pointer to it.
  template <class M, class W>
  void mutate(const Host<W>& host, W& w, typename M::Params params, MutationExtras extras,
              ui::Context<W>& cx);
  // Opens a session; the new run is selected once the service started it.
  template <class W>
  void open(const Host<W>& host, W& w, OpenRequest request, ui::Context<W>& cx);
  // The slot of the operation in flight (a hand-off uses it too);
  // dropping it releases the operation's guard.
  ui::Task<>& task() { return task_; }

 private:
  template <class W>
  void replied(const Host<W>& host, W& w, std::string_view method,
               client::Result<MutationReply> result, std::uint64_t generation, std::uint64_t epoch,
               const MutationExtras& extras, ui::Context<W>& cx);

  template <class W>
  void open_replied(const Host<W>& host, W& w, client::Result<protocol::Launched> result,
                    std::uint64_t generation, std::uint64_t epoch,
                    const std::optional<std::string>& prefill, ui::Context<W>& cx);

  ui::Task<> task_;
};

template <class W>
void MutationPath::open(const Host<W>& host, W& w, OpenRequest request, ui::Context<W>& cx) {
  const auto& road = host.road;
  if (!road.ready(w, cx)) return;
  auto client = road.client(w);
  if (!client) return;
  auto& status = road.status(w);
  std::string folder;
  if (request.folder) {
    folder = *request.folder;
  } else {
    folder = host.folder(w);
    if (!text::is_valid_utf8(folder)) {
      status = "该目录名称无法通过当前 UTF-8 协议传递，未启动进程";
      cx.notify();
      return;
    }
    if (!host.may_open_in(w, folder)) {
      // The launch waits for the project and starts once it is saved.
      host.wait_for_project(w, request.launcher, cx);
      cx.notify();
      return;
    }
  }
  auto& pipeline = road.pipeline(w);
  auto ticket = pipeline.start();
  auto guard = std::move(ticket.guard);
  const auto request_id = ticket.request_id();
  status = "正在启动…";
  cx.notify();
  const auto generation = client->generation();
  const auto epoch = host.epoch(w);
  auto params = api::session_open_request(request_id, folder, request.command, request.args,
                                          request.launcher, request.title);
  auto rx = runtime::background(cx.executor(), [client, params, request_id] {
    return api::operation_request<client::SessionOpen>(*client, params, request_id);
  });
  if (!rx) {
    guard.release();
    pipeline.settle(true);
    status = commands::operation_error_message(client::Error(rx.error()));
    cx.notify();
    return;
  }
  const auto* h = &host;
  task_ = cx.spawn([rx = std::move(*rx), guard = std::move(guard), generation, epoch,
                    prefill = std::move(request.prefill),
                    h](ui::WeakEntity<W> self) mutable -> ui::Task<> {
    auto result = co_await rx.recv();
    guard.release();
    if (!result) result = client::fail("open_response_channel_closed");
    self.update([&](W& w, ui::Context<W>& cx) {
      h->self(w).open_replied(*h, w, std::move(*result), generation, epoch, prefill, cx);
    });
  });
}

template <class W>
void MutationPath::open_replied(const Host<W>& host, W& w,
                                client::Result<protocol::Launched> result, std::uint64_t generation,
                                std::uint64_t epoch, const std::optional<std::string>& prefill,
                                ui::Context<W>& cx) {
  const auto& road = host.road;
  auto& pipeline = road.pipeline(w);
  pipeline.arrived();
  if (!result) {
    pipeline.settle(!commands::is_refusal(result.error()));
    road.status(w) = commands::operation_error_message(result.error());
    cx.notify();
    return;
  }
  const auto& launched = *result;
  const bool succeeded = launched.operation_state == protocol::OperationState::Succeeded;
  pipeline.settle(!succeeded);
  auto feedback = commands::operation_feedback("session.open", launched.operation_state);
  if (!succeeded) {
    // Accepted but not finished: it stays until the user has checked it.
    road.warn(w, feedback);
    cx.notify();
    return;
  }
  road.succeed(w, feedback);
  const bool listed = host.listed(w, launched.session.launch_id);
  if (host.epoch(w) != epoch || !(road.current(w, generation) || listed)) {
    pipeline.settle(true);
    road.status(w) =
        "启动请求已有回应；保留当前项目选择，请在同步列表或上次操作回执中核对原运行，不会重复启动"
        "。";
    cx.notify();
    return;
  }
  host.opened(w, launched.session, prefill, cx);
  cx.notify();
}

template <class M, class W>
void MutationPath::mutate(const Host<W>& host, W& w, typename M::Params params,
                          MutationExtras extras, ui::Context<W>& cx) {
  const auto& road = host.road;
  if (!road.ready(w, cx)) return;
  auto client = road.client(w);
  if (!client || client->connection_state() != client::ConnectionState::Ready) return;
  auto ticket = road.pipeline(w).start();
  auto guard = std::move(ticket.guard);
  const auto request_id = ticket.request_id();
  road.status(w) = fmt::format("正在{}…", commands::operation_name(M::name));
  const auto generation = client->generation();
  const auto epoch = host.epoch(w);
  auto rx = runtime::background(cx.executor(), [client, params, request_id] {
    return mutation_reply_of<M>(api::operation_request<M>(*client, params, request_id));
  });
  if (!rx) {
    guard.release();
    replied(host, w, M::name, client::fail(rx.error()), generation, epoch, extras, cx);
    return;
  }
  const auto* h = &host;
  task_ = cx.spawn([rx = std::move(*rx), guard = std::move(guard), generation, epoch, extras,
                    h](ui::WeakEntity<W> self) mutable -> ui::Task<> {
    auto result = co_await rx.recv();
    guard.release();
    if (!result) result = client::fail("mutation_response_channel_closed");
    self.update([&](W& w, ui::Context<W>& cx) {
      h->self(w).replied(*h, w, M::name, std::move(*result), generation, epoch, extras, cx);
    });
  });
  cx.notify();
}

template <class W>
void MutationPath::replied(const Host<W>& host, W& w, std::string_view method,
                           client::Result<MutationReply> result, std::uint64_t generation,
                           std::uint64_t epoch, const MutationExtras& extras, ui::Context<W>& cx) {
  const auto& road = host.road;
  auto& pipeline = road.pipeline(w);
  auto& status = road.status(w);
  pipeline.arrived();
  if (!result) {
    pipeline.settle(!commands::is_refusal(result.error()));
    status = commands::operation_error_message(result.error());
    cx.notify();
    return;
  }
  const bool succeeded = result->state == protocol::OperationState::Succeeded;
  status = result->cache_cleanup_pending
               ? "会话记录已移除，部分缓存清理尚未完成；项目文件不受影响。"
               : commands::operation_feedback(method, result->state);
  host.landed(w, method, *result, generation, epoch, extras, cx);
  pipeline.settle(!succeeded);
  // An accepted, pending, failed or unknown outcome changed nothing yet
  // that the window knows of: it is said as a warning.
  if (!succeeded) road.warn(w, road.status(w));
  if (succeeded && (extras.success_text || !result->cache_cleanup_pending))
    road.succeed(w, extras.success_text ? *extras.success_text : road.status(w));
  if (succeeded && extras.undo && extras.archived_launch) host.offer_undo(w, *extras.undo, cx);
  cx.notify();
}

}  // namespace tarv::app::operations
