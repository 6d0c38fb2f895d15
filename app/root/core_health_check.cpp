// The service's health as the window routes it: the check lends the
// health record the window's status line and busy flag, and a switch for
// a fresh service is carried out here.
#include <chrono>
#include <thread>

#include "root/desktop.hpp"
#include "shell/background.hpp"
#include "sidebar/status_vocabulary.hpp"
#include "tarv/client/methods.hpp"

namespace tarv::app {

// An empty line counts as success. Otherwise a remembered tone decides if it still belongs to the
// text, and the text itself is classified if not.
bool Desktop::status_reads_as_success() const {
  if (status_.empty()) return true;
  // The tone is stored with the text it was set for, because some code, such as action_ready,
  // writes status_ alone; a tone left from an earlier notice must not judge the new text.
  if (status_tone_ && status_tone_->first == status_)
    return status_tone_->second == status::NoticeTone::Success;
  return status::notice(status_) == status::NoticeTone::Success;
}

void Desktop::check_core_health(bool allow_switch, ui::Context<Desktop>& cx) {
  static const health::ServiceHealth::Host<Desktop> host{
      [](Desktop& d) -> health::ServiceHealth& { return d.health_; },
      [](Desktop& d) { return d.connection_.client(); },
      [](Desktop& d) -> tasks::Tasks& { return d.tasks_; },
      [](Desktop& d, std::uint64_t generation) { return d.current_connection(generation); },
      [](Desktop& d) { return d.core_busy_; },
      [](Desktop& d) { return d.status_reads_as_success(); },
      [](Desktop& d) { d.settings_scene_.service_checked(); },
      [](Desktop& d, std::string text) {
        d.set_notice(status::NoticeTone::Warning, std::move(text));
      },
      [](Desktop& d, ui::Context<Desktop>& cx) {
        // Set before the switch starts; finish in switch_core clears it on success and failure
        // alike.
        d.core_busy_ = true;
        d.switch_core(cx);
      }};
  health_.check(allow_switch, host, *this, cx);
}

void Desktop::switch_core(ui::Context<Desktop>& cx) {
  // The work sleeps and waits on the service, so it runs in the background and captures the
  // client, not the window. The shutdown's own result is dropped: reconnecting decides the
  // outcome.
  auto rx =
      runtime::background(cx.executor(), [client = connection_.client()]() -> client::Result<void> {
        (void)client->call<client::CoreShutdown>(
            protocol::CoreShutdownParams{.stop_sessions = false});
        // The old service needs a moment to let go of its socket.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        auto again = client->reconnect();
        if (!again) {
          // The second and last attempt comes at least 600 ms after the shutdown call returns (250
          // + 350).
          std::this_thread::sleep_for(std::chrono::milliseconds(350));
          again = client->reconnect();
        }
        return again;
      });
  auto finish = [](Desktop& d, client::Result<void> done, ui::Context<Desktop>& cx) {
    d.core_busy_ = false;
    // The result is handled later than the reconnect, so the connection must still be Ready now.
    if (done && d.connection_.client() &&
        d.connection_.client()->connection_state() == client::ConnectionState::Ready) {
      d.health_.switched_to(d.connection_.client()->generation());
      d.connection_ready(d.connection_.client()->generation(), cx);
      d.set_notice(status::NoticeTone::Success, std::string(health::switched_text));
    }
    cx.notify();
  };
  // No task was started, so finish runs here; otherwise core_busy_ would stay set.
  if (!rx) {
    finish(*this, client::fail(rx.error()), cx);
    return;
  }
  restart_task_ =
      cx.spawn([rx = std::move(*rx), finish](ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
        auto done = co_await rx.recv();
        // An empty receive means the task ended without a result; it becomes a failure so that
        // finish still runs.
        if (!done) done = client::Result<void>(client::fail("后台切换任务已结束"));
        self.update([&](Desktop& d, ui::Context<Desktop>& cx) { finish(d, std::move(*done), cx); });
      });
}

}  // namespace tarv::app
