#pragma once
// Notices a service that stopped answering while its connection stays up
// (stopped, swapped out, stuck): a small question twice a second while
// connected; one left unanswered for a few seconds puts the unresponsive
// status up, and the next answer takes it down. It owns the watch, the
// timer and the question in flight; the window lends it its client now
// and its status line.

#include <functional>
#include <memory>
#include <string>

#include "shell/answer_watch.hpp"
#include "shell/background.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::answers {

class AnswerProbe {
 public:
  template <class W>
  struct Host {
    std::function<AnswerProbe&(W&)> self;
    std::function<std::shared_ptr<client::CoreClient>(W&)> client;
    std::function<std::string&(W&)> status;
  };

  // A connection became ready: nothing of an earlier one is waited for,
  // and the questions run (once started they run for the window's life,
  // asking only while connected).
  template <class W>
  void start(const Host<W>& host, ui::Context<W>& cx);

 private:
  template <class W>
  void check(const Host<W>& host, W& w, ui::Context<W>& cx);
  template <class W>
  void show(const Host<W>& host, W& w, ui::Context<W>& cx);

  AnswerWatch watch_;
  ui::Timer timer_;
  ui::Task<> probe_;
};

template <class W>
void AnswerProbe::start(const Host<W>& host, ui::Context<W>& cx) {
  watch_.reset();
  if (timer_.active()) return;
  timer_ = ui::Timer(
      cx.app().executor(), ui::Millis(250),
      [host, weak = cx.weak_entity()] {
        weak.update([&](W& w, ui::Context<W>& wcx) { host.self(w).check(host, w, wcx); });
      },
      true);
}

template <class W>
void AnswerProbe::check(const Host<W>& host, W& w, ui::Context<W>& cx) {
  const double now = cx.app().clock().now_ms();
  std::shared_ptr<client::CoreClient> client = host.client(w);
  if (!client || client->connection_state() != client::ConnectionState::Ready) {
    // The connection's own messages say what is happening now.
    watch_.reset();
    return;
  }
  if (watch_.probe_due(now)) {
    watch_.sent(now);
    const auto generation = client->generation();
    auto rx = runtime::background(cx.executor(), [client] {
      return client->request("core.status", json::Value(json::Object{})).has_value();
    });
    if (!rx) {
      watch_.returned(false);
    } else {
      probe_ = cx.spawn(
          [rx = std::move(*rx), generation, host](ui::WeakEntity<W> weak) mutable -> ui::Task<> {
            auto answered = co_await rx.recv();
            weak.update([&](W& w, ui::Context<W>& wcx) {
              auto current = host.client(w);
              if (!current || current->generation() != generation) return;
              auto& me = host.self(w);
              me.watch_.returned(answered && *answered);
              me.show(host, w, wcx);
            });
          });
    }
  }
  show(host, w, cx);
}

template <class W>
void AnswerProbe::show(const Host<W>& host, W& w, ui::Context<W>& cx) {
  const bool unresponsive = watch_.unresponsive(cx.app().clock().now_ms());
  auto& status = host.status(w);
  if (unresponsive && status != unresponsive_text) {
    status = unresponsive_text;
    cx.notify();
  } else if (!unresponsive && status == unresponsive_text) {
    status.clear();
    cx.notify();
  }
}

}  // namespace tarv::answers
