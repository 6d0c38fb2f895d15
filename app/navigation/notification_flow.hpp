#pragma once
// A click on a service notification selects that exact run: the request is
// checked against the connected service's host, matched in the synced list
// or looked up, and acknowledged so the service can forget it. A request
// that cannot be matched exactly leaves no run selected and says why. It
// owns the lookup of a request's record and the reread of the pending
// request after a resync; the window lends its selection, its client, its
// list, its status line and how it shows the run located.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "navigation/navigation.hpp"
#include "navigation/selected_run.hpp"
#include "shell/background.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/protocol/navigation.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/window.hpp"

namespace tarv::app::navigation {

class NotificationFlow {
 public:
  template <class W>
  struct Host {
    std::function<NotificationFlow&(W&)> self;
    std::function<selection::SelectedRun&(W&)> selection;
    std::function<std::shared_ptr<client::CoreClient>(W&)> client;
    std::function<bool(W&)> synced;
    std::function<const std::vector<protocol::Session>&(W&)> sessions;
    std::function<bool(W&, std::uint64_t)> current;
    std::function<void(W&, std::string)> say;
    // A request was taken up: nothing else the window meant to open by
    // itself goes ahead.
    std::function<void(W&)> arrived;
    // The located run, shown and selected.
    std::function<void(W&, const protocol::Session&, ui::Context<W>&)> show;
  };

  // A request to show one run: the windows come to the front and it is
  // applied once the list is synced. The host is the window's static
  // table: the tasks keep a pointer to it.
  template <class W>
  static void arrived(const Host<W>& host, W& w, protocol::Navigation navigation,
                      ui::Context<W>& cx);
  template <class W>
  static void apply(const Host<W>& host, W& w, ui::Context<W>& cx);
  // The request a resync may have lost, read again from the service.
  template <class W>
  void reload_pending(const Host<W>& host, W& w, std::uint64_t generation, ui::Context<W>& cx);
  // A new connection: a lookup of the previous one is dropped.
  void connection_changed() { lookup_.reset(); }

 private:
  template <class W>
  static void finish(const Host<W>& host, W& w, protocol::Navigation nav,
                     std::expected<protocol::Session, std::string> outcome, ui::Context<W>& cx);

  ui::Task<> lookup_;
  ui::Task<> pending_;
};

template <class W>
void NotificationFlow::arrived(const Host<W>& host, W& w, protocol::Navigation navigation,
                               ui::Context<W>& cx) {
  host.arrived(w);
  host.selection(w).navigate(std::move(navigation));
  for (auto* window : cx.app().windows()) window->activate();
  apply(host, w, cx);
}

template <class W>
void NotificationFlow::apply(const Host<W>& host, W& w, ui::Context<W>& cx) {
  auto& selection = host.selection(w);
  if (!host.synced(w) || !selection.navigation_pending()) return;
  auto nav = std::move(*selection.take_navigation());
  auto client = host.client(w);
  if (!client) return;  // nothing to answer to: dropped unseen
  auto hello = client->hello();
  const auto epoch = selection.bump();
  if (!hello || hello->host_id.empty() || hello->host_id != nav.target.host_id) {
    finish(host, w, std::move(nav), std::unexpected(std::string(other_host_text)), cx);
    return;
  }
  auto found = exact_target(hello->host_id, nav.target, host.sessions(w));
  if (found) {
    finish(host, w, std::move(nav), std::move(found), cx);
    return;
  }
  // Not in the list: ask the service for the session's current record.
  const auto generation = client->generation();
  auto rx = runtime::background(cx.executor(), [client, session = nav.target.session_id] {
    protocol::SessionLookup lookup;
    lookup.session_id = session;
    return client->template call<client::SessionGet>(lookup);
  });
  if (!rx) {
    finish(host, w, std::move(nav), std::unexpected(rx.error()), cx);
    return;
  }
  const auto* h = &host;
  host.self(w).lookup_ =
      cx.spawn([rx = std::move(*rx), nav = std::move(nav), origin = hello->host_id, generation,
                epoch, h](ui::WeakEntity<W> self) mutable -> ui::Task<> {
        auto result = co_await rx.recv();
        self.update([&](W& w, ui::Context<W>& cx) {
          if (!h->current(w, generation) || h->selection(w).epoch() != epoch) return;
          if (!result) {
            finish(*h, w, std::move(nav), std::unexpected(std::string("后台查询已结束")), cx);
          } else if (!*result) {
            finish(*h, w, std::move(nav), std::unexpected((*result).error().message()), cx);
          } else {
            const protocol::Session one[] = {(**result).session};
            auto match = exact_target(origin, nav.target, one);
            finish(*h, w, std::move(nav), std::move(match), cx);
          }
        });
      });
}

template <class W>
void NotificationFlow::finish(const Host<W>& host, W& w, protocol::Navigation nav,
                              std::expected<protocol::Session, std::string> outcome,
                              ui::Context<W>& cx) {
  auto& selection = host.selection(w);
  if (!outcome) {
    selection.navigation_failed();
    host.say(w, failure_text(outcome.error()));
  } else {
    selection.keep_record(*outcome);
    host.show(w, *outcome, cx);
    host.selection(w).located(nav.target);
    host.say(w, std::string(located_text));
  }
  if (auto client = host.client(w); !nav.nonce.empty() && client) {
    // Acknowledged whatever the outcome, so the service stops offering it;
    // a failed acknowledgement is neither shown nor retried.
    (void)runtime::background(cx.executor(), [client, nonce = nav.nonce] {
      return client
          ->template call<client::DesktopNavigationAck>(protocol::NavigationAckParams{nonce})
          .has_value();
    });
  }
  cx.notify();
}

template <class W>
void NotificationFlow::reload_pending(const Host<W>& host, W& w, std::uint64_t generation,
                                      ui::Context<W>& cx) {
  if (!host.current(w, generation)) return;
  auto rx = runtime::background(cx.executor(), [client = host.client(w)] {
    return client->template call<client::DesktopNavigationPending>(protocol::NoParams{});
  });
  if (!rx) return;
  const auto* h = &host;
  pending_ =
      cx.spawn([rx = std::move(*rx), generation, h](ui::WeakEntity<W> self) mutable -> ui::Task<> {
        auto result = co_await rx.recv();
        self.update([&](W& w, ui::Context<W>& cx) {
          if (!h->current(w, generation) || !result) return;
          if (!*result) {
            h->say(w, reread_failure_text((*result).error().message()));
            cx.notify();
            return;
          }
          auto& pending = (**result).navigation;
          if (!pending || !complete(*pending)) return;
          arrived(*h, w, std::move(*pending), cx);
        });
      });
}

}  // namespace tarv::app::navigation
