// The window asks the service about itself when a connection becomes
// ready, after a restart and when it is activated; an outdated service is
// switched for a fresh one while nothing runs, else the user is warned.
#include <chrono>
#include <thread>

#include "root/core_health.hpp"
#include "root/desktop.hpp"
#include "shell/background.hpp"
#include "sidebar/status_vocabulary.hpp"
#include "tarv/client/methods.hpp"

namespace tarv::app {

bool Desktop::status_reads_as_success() const {
  if (status_.empty()) return true;
  if (status_tone_ && status_tone_->first == status_)
    return status_tone_->second == status::NoticeTone::Success;
  return status::notice(status_) == status::NoticeTone::Success;
}

void Desktop::check_core_health(bool allow_switch, ui::Context<Desktop>& cx) {
  if (!connection_.client() ||
      connection_.client()->connection_state() != client::ConnectionState::Ready)
    return;
  const auto generation = connection_.client()->generation();
  auto rx = runtime::background(cx.executor(), [client = connection_.client()] {
    return client->call<client::CoreStatus>(protocol::NoParams{});
  });
  if (!rx) return;
  tasks_.push_on(cx.executor(), cx.spawn([rx = std::move(*rx), generation, allow_switch](
                                             ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
    auto result = co_await rx.recv();
    // A failed call is dropped: no warning, nothing stored.
    if (!result || !*result) co_return;
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      d.core_health(generation, **result, allow_switch, cx);
    });
  }));
}

void Desktop::core_health(std::uint64_t generation, const protocol::CoreStatusResult& status,
                          bool allow_switch, ui::Context<Desktop>& cx) {
  if (!current_connection(generation)) return;
  last_core_status_ = status;
  service_checked_for_settings();
  health::Inputs in;
  in.allow_switch = allow_switch;
  in.switched_generation = switched_generation_;
  in.warned_generation = health_warned_generation_;
  in.generation = generation;
  in.service_busy = core_busy_;
  in.status_reads_as_success = status_reads_as_success();
  auto decision = health::decide(status, in);
  if (decision.mark_warned) health_warned_generation_ = generation;
  if (decision.switch_service) {
    core_busy_ = true;
    switch_core(cx);
    return;
  }
  if (decision.show) set_notice(status::NoticeTone::Warning, std::move(*decision.show));
  cx.notify();
}

void Desktop::switch_core(ui::Context<Desktop>& cx) {
  auto rx =
      runtime::background(cx.executor(), [client = connection_.client()]() -> client::Result<void> {
        (void)client->call<client::CoreShutdown>(
            protocol::CoreShutdownParams{.stop_sessions = false});
        // The old service needs a moment to let go of its socket.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        auto again = client->reconnect();
        if (!again) {
          std::this_thread::sleep_for(std::chrono::milliseconds(350));
          again = client->reconnect();
        }
        return again;
      });
  auto finish = [](Desktop& d, client::Result<void> done, ui::Context<Desktop>& cx) {
    d.core_busy_ = false;
    if (done && d.connection_.client() &&
        d.connection_.client()->connection_state() == client::ConnectionState::Ready) {
      d.switched_generation_ = d.connection_.client()->generation();
      d.connection_ready(d.connection_.client()->generation(), cx);
      d.set_notice(status::NoticeTone::Success, std::string(health::switched_text));
    }
    cx.notify();
  };
  if (!rx) {
    finish(*this, client::fail(rx.error()), cx);
    return;
  }
  restart_task_ =
      cx.spawn([rx = std::move(*rx), finish](ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
        auto done = co_await rx.recv();
        if (!done) done = client::Result<void>(client::fail("后台切换任务已结束"));
        self.update([&](Desktop& d, ui::Context<Desktop>& cx) { finish(d, std::move(*done), cx); });
      });
}

}  // namespace tarv::app
