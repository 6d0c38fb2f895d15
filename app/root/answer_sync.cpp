// Notices a service that stopped answering while its connection stays up
// (stopped, swapped out, stuck): a small question twice a second while
// connected; one left unanswered for a few seconds puts the unresponsive
// status up, and the next answer takes it down.

#include "root/desktop.hpp"
#include "shell/background.hpp"

namespace tarv::app {

void Desktop::watch_answers(ui::Context<Desktop>& cx) {
  if (answer_timer_.active()) return;
  answer_timer_ = ui::Timer(
      app_.executor(), ui::Millis(250),
      [self = cx.weak_entity()] {
        self.update([](Desktop& d, ui::Context<Desktop>& cx) { d.check_answers(cx); });
      },
      true);
}

void Desktop::check_answers(ui::Context<Desktop>& cx) {
  const double now = app_.clock().now_ms();
  if (!connection_.client() ||
      connection_.client()->connection_state() != client::ConnectionState::Ready) {
    // The connection's own messages say what is happening now.
    answers_.reset();
    return;
  }
  if (answers_.probe_due(now)) {
    answers_.sent(now);
    const auto generation = connection_.client()->generation();
    auto rx = runtime::background(cx.executor(), [client = connection_.client()] {
      return client->request("core.status", json::Value(json::Object{})).has_value();
    });
    if (!rx) {
      answers_.returned(false);
    } else {
      probe_task_ = cx.spawn(
          [rx = std::move(*rx), generation](ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
            auto answered = co_await rx.recv();
            self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
              if (!d.connection_.client() || d.connection_.client()->generation() != generation)
                return;
              d.answers_.returned(answered && *answered);
              d.show_answers(cx);
            });
          });
    }
  }
  show_answers(cx);
}

void Desktop::show_answers(ui::Context<Desktop>& cx) {
  const bool unresponsive = answers_.unresponsive(app_.clock().now_ms());
  if (unresponsive && status_ != answers::unresponsive_text) {
    status_ = answers::unresponsive_text;
    cx.notify();
  } else if (!unresponsive && status_ == answers::unresponsive_text) {
    status_.clear();
    cx.notify();
  }
}

}  // namespace tarv::app
