#pragma once
// A batch of state-changing requests of one method on the window's one
// operation road (organize, reorder, worktree removal, adoption and
// creation), sent one after another. A held batch is refused with the
// pipeline's words while another operation is out or the list is not
// synced, goes under the ticket's request ids and settles as every
// operation does: a refusal changed nothing, any other failure leaves its
// outcome to the receipt check. Every batch says its first failure as a
// warning; `then` reads each reply afterwards.

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "operations/operation_texts.hpp"
#include "operations/road.hpp"
#include "shell/background.hpp"
#include "tarv/client/operations.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::app::operations {

template <class M, class W>
using Replied =
    std::function<void(W&, std::vector<client::Result<typename M::Result>>, ui::Context<W>&)>;

// How a batch shares the road with the window's other operations: `Held`
// waits for the guard and holds the road until its replies (the last
// operation, whose outcome the receipt check reads); `Asked` waits for the
// guard but holds nothing, so another operation may start meanwhile;
// `Free` (organize, worktree adoption and creation) needs only a ready
// connection and neither waits for nor blocks any other operation.
enum class Lane : std::uint8_t { Held, Asked, Free };

// False when refused (nothing was sent). The road is the window's static
// table: the task keeps a pointer to it.
template <class M, class W>
bool start_requests(const Road<W>& road, W& w, std::vector<typename M::Params> params,
                    std::type_identity_t<Replied<M, W>> then, ui::Context<W>& cx,
                    Lane lane = Lane::Held) {
  using Replies = std::vector<client::Result<typename M::Result>>;
  if (params.empty()) return false;
  if (lane != Lane::Free && !road.ready(w, cx)) return false;
  auto client = road.client(w);
  if (!client) return false;
  if (lane == Lane::Free && client->connection_state() != client::ConnectionState::Ready)
    return false;
  auto& pipeline = road.pipeline(w);
  OperationGuard guard;
  std::vector<std::string> ids;
  if (lane == Lane::Held) {
    auto ticket = pipeline.start(params.size());
    guard = std::move(ticket.guard);
    ids = ticket.request_ids;
  } else {
    // Fresh ids of their own; none becomes the last operation.
    for (std::size_t i = 0; i < params.size(); ++i) ids.push_back(api::request_id());
  }
  auto rx = runtime::background(cx.executor(), [client, params = std::move(params), ids] {
    Replies replies;
    for (std::size_t i = 0; i < params.size(); ++i)
      replies.push_back(api::operation_request<M>(*client, params[i], ids[i]));
    return replies;
  });
  const auto* r = &road;
  auto settle = [r, ids, lane, then = std::move(then)](W& w, Replies replies, ui::Context<W>& cx) {
    auto& pipeline = r->pipeline(w);
    if (lane == Lane::Held) {
      pipeline.arrived();
      pipeline.settle(false);
    }
    for (std::size_t i = 0; i < replies.size(); ++i) {
      if (replies[i]) continue;
      if (lane == Lane::Held && !commands::is_refusal(replies[i].error()))
        pipeline.unconfirmed_request(ids[i]);
      r->warn(w, commands::operation_error_message(replies[i].error()));
      break;
    }
    if (then) then(w, std::move(replies), cx);
    cx.notify();
  };
  const auto lost = [n = ids.size()] {
    Replies out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(client::fail("后台结果通道已关闭"));
    return out;
  };
  if (!rx) {
    guard.release();
    settle(w, lost(), cx);
    return true;
  }
  road.tasks(w).push_on(
      cx.executor(),
      cx.spawn([rx = std::move(*rx), guard = std::move(guard), settle = std::move(settle),
                lost](ui::WeakEntity<W> self) mutable -> ui::Task<> {
        auto replies = co_await rx.recv();
        guard.release();
        self.update([&](W& w, ui::Context<W>& cx) {
          settle(w, replies ? std::move(*replies) : lost(), cx);
        });
      }));
  cx.notify();
  return true;
}

}  // namespace tarv::app::operations
