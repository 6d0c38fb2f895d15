#pragma once
// The sidebar's state-changing requests (organize, reorder, worktree
// removal and adoption) on the window's one operation road: refused with
// the pipeline's words while another operation is out or the list is not
// synced, sent one after another under the ticket's request ids, and
// settled as every operation is: a refusal changed nothing, any other
// failure leaves its outcome to the receipt check, and the first failure
// is said as a warning. `then` reads each reply afterwards.

#include <string>
#include <utility>
#include <vector>

#include "operations/operation_texts.hpp"
#include "root/desktop.hpp"
#include "shell/background.hpp"
#include "tarv/client/operations.hpp"

namespace tarv::app {

template <class M>
bool Desktop::start_requests(std::vector<typename M::Params> params, Replied<M> then,
                             ui::Context<Desktop>& cx) {
  using Replies = std::vector<client::Result<typename M::Result>>;
  if (params.empty() || !action_ready(cx) || !connection_.client()) return false;
  auto ticket = pipeline_.start(params.size());
  auto guard = std::move(ticket.guard);
  auto ids = ticket.request_ids;
  auto rx = runtime::background(
      cx.executor(), [client = connection_.client(), params = std::move(params), ids] {
        Replies replies;
        for (std::size_t i = 0; i < params.size(); ++i)
          replies.push_back(api::operation_request<M>(*client, params[i], ids[i]));
        return replies;
      });
  auto settle = [ids, then = std::move(then)](Desktop& d, Replies replies,
                                              ui::Context<Desktop>& cx) {
    d.pipeline_.arrived();
    d.pipeline_.settle(false);
    for (std::size_t i = 0; i < replies.size(); ++i) {
      if (replies[i]) continue;
      if (!commands::is_refusal(replies[i].error())) d.pipeline_.unconfirmed_request(ids[i]);
      d.set_notice(status::NoticeTone::Warning,
                   commands::operation_error_message(replies[i].error()));
      break;
    }
    if (then) then(d, std::move(replies), cx);
    cx.notify();
  };
  const auto lost = [n = ids.size()] {
    Replies out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(client::fail("后台结果通道已关闭"));
    return out;
  };
  if (!rx) {
    guard.release();
    settle(*this, lost(), cx);
    return true;
  }
  tasks_.push_on(
      cx.executor(),
      cx.spawn([rx = std::move(*rx), guard = std::move(guard), settle = std::move(settle),
                lost](ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
        auto replies = co_await rx.recv();
        guard.release();
        self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
          settle(d, replies ? std::move(*replies) : lost(), cx);
        });
      }));
  cx.notify();
  return true;
}

}  // namespace tarv::app
