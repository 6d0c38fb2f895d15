#pragma once
// The window asks the service about itself when a connection becomes
// ready, after a restart and when it is activated; an outdated service is
// switched for a fresh one while nothing runs, else the user is warned.
// It owns the service's last report, the connection that already had its
// warning or switch and the one a switch made; the window lends it its
// client and task list, says whether its status line reads as success and
// whether a restart, switch or quit runs, and carries out a switch.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/background.hpp"
#include "shell/core_health.hpp"
#include "shell/tasks.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::app::health {

class ServiceHealth {
 public:
  template <class W>
  struct Host {
    std::function<ServiceHealth&(W&)> self;
    std::function<std::shared_ptr<client::CoreClient>(W&)> client;
    std::function<tasks::Tasks&(W&)> tasks;
    // Whether `generation` is still the connection taken up as ready.
    std::function<bool(W&, std::uint64_t)> current;
    std::function<bool(W&)> service_busy;
    std::function<bool(W&)> status_reads_as_success;
    // The report arrived (also after a restart).
    std::function<void(W&)> checked;
    std::function<void(W&, std::string)> warn;
    // Files the service set aside, for the window's set-aside notice.
    std::function<void(W&, std::vector<settings_file::SetAside>)> set_aside;
    std::function<void(W&, ui::Context<W>&)> switch_service;
  };

  // The service's answer to this connection's last question about itself.
  const std::optional<protocol::CoreStatusResult>& last() const { return last_; }
  // A connection became ready: its report and its turn start afresh.
  void connection_ready() {
    last_.reset();
    warned_.reset();
  }
  // The connection an automatic switch made: it does not switch again.
  void switched_to(std::uint64_t generation) { switched_ = generation; }

  template <class W>
  void check(bool allow_switch, const Host<W>& host, W& w, ui::Context<W>& cx);

 private:
  template <class W>
  void answered(std::uint64_t generation, const protocol::CoreStatusResult& status,
                bool allow_switch, const Host<W>& host, W& w, ui::Context<W>& cx);

  std::optional<protocol::CoreStatusResult> last_;
  std::optional<std::uint64_t> warned_;
  std::optional<std::uint64_t> switched_;
};

template <class W>
void ServiceHealth::check(bool allow_switch, const Host<W>& host, W& w, ui::Context<W>& cx) {
  std::shared_ptr<client::CoreClient> client = host.client(w);
  if (!client || client->connection_state() != client::ConnectionState::Ready) return;
  const auto generation = client->generation();
  auto rx = runtime::background(cx.executor(), [client] {
    return client->template call<client::CoreStatus>(protocol::NoParams{});
  });
  if (!rx) return;
  host.tasks(w).push_on(cx.executor(),
                        cx.spawn([rx = std::move(*rx), generation, allow_switch,
                                  host](ui::WeakEntity<W> weak) mutable -> ui::Task<> {
                          auto result = co_await rx.recv();
                          // A failed call is dropped: no warning, nothing stored.
                          if (!result || !*result) co_return;
                          weak.update([&](W& w, ui::Context<W>& wcx) {
                            host.self(w).answered(generation, **result, allow_switch, host, w, wcx);
                          });
                        }));
}

template <class W>
void ServiceHealth::answered(std::uint64_t generation, const protocol::CoreStatusResult& status,
                             bool allow_switch, const Host<W>& host, W& w, ui::Context<W>& cx) {
  if (!host.current(w, generation)) return;
  last_ = status;
  host.checked(w);
  Inputs in;
  in.allow_switch = allow_switch;
  in.switched_generation = switched_;
  in.warned_generation = warned_;
  in.generation = generation;
  in.service_busy = host.service_busy(w);
  in.status_reads_as_success = host.status_reads_as_success(w);
  auto decision = decide(status, in);
  if (decision.mark_warned) warned_ = generation;
  if (decision.switch_service) {
    host.switch_service(w, cx);
    return;
  }
  if (decision.show) host.warn(w, std::move(*decision.show));
  if (!decision.set_aside.empty()) host.set_aside(w, std::move(decision.set_aside));
  cx.notify();
}

}  // namespace tarv::app::health
