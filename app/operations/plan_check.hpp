#pragma once
// The close plans of several sessions, asked on one background thread
// while the pipeline holds: no operation starts before the plans are read.
// `then` gets them with the sessions and the connection they were asked
// on; a lost background call reads as a plan that could not be read.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "operations/recovery_plan.hpp"
#include "operations/road.hpp"
#include "shell/background.hpp"

namespace tarv::app::operations {

template <class W>
using PlansChecked =
    std::function<void(W&, const ClosePlans&, const std::vector<protocol::Session>&,
                       std::uint64_t generation, ui::Context<W>&)>;

template <class W>
void check_close_plans(std::vector<protocol::Session> sessions, bool stop_at_failure,
                       std::string progress, PlansChecked<W> then, W& w, const Road<W>& road,
                       ui::Context<W>& cx) {
  auto client = road.client(w);
  if (!client) return;
  const auto generation = client->generation();
  auto rx = runtime::background(cx.executor(), [client, sessions, stop_at_failure] {
    return close_plans(*client, sessions, stop_at_failure);
  });
  if (!rx) {
    road.status(w) = read_plan_error_message(client::Error(rx.error()));
    cx.notify();
    return;
  }
  auto guard = road.pipeline(w).hold();
  road.status(w) = std::move(progress);
  road.tasks(w).push_on(
      cx.executor(),
      cx.spawn([rx = std::move(*rx), guard = std::move(guard), sessions, generation,
                then = std::move(then)](ui::WeakEntity<W> self) mutable -> ui::Task<> {
        auto plans = co_await rx.recv();
        guard.release();
        if (!plans) plans = ClosePlans{client::fail("recovery_plan_channel_closed")};
        self.update([&](W& w, ui::Context<W>& cx) { then(w, *plans, sessions, generation, cx); });
      }));
  cx.notify();
}

}  // namespace tarv::app::operations
