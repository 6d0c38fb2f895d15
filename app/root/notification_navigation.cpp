// A click on a service notification selects that exact run: the request is
// checked against the connected service's host, matched in the synced list
// or looked up, and acknowledged so the service can forget it. A request
// that cannot be matched exactly leaves no run selected and says why.

#include "root/desktop.hpp"
#include "root/navigation.hpp"
#include "shell/background.hpp"
#include "tarv/client/methods.hpp"

namespace tarv::app {

void Desktop::navigation_arrived(protocol::Navigation navigation, ui::Context<Desktop>& cx) {
  start_on_empty_ = false;
  pending_navigation_ = std::move(navigation);
  for (auto* w : app_.windows()) w->activate();
  apply_navigation(cx);
}

void Desktop::apply_navigation(ui::Context<Desktop>& cx) {
  if (!data_.synced || !pending_navigation_) return;
  auto nav = std::move(*pending_navigation_);
  pending_navigation_.reset();
  if (!client_) return;  // nothing to answer to: dropped unseen
  auto hello = client_->hello();
  const auto epoch = ++selection_epoch_;
  if (!hello || hello->host_id.empty() || hello->host_id != nav.target.host_id) {
    finish_navigation(std::move(nav), std::unexpected(std::string(navigation::other_host_text)),
                      cx);
    return;
  }
  auto found = navigation::exact_target(hello->host_id, nav.target, data_.sessions);
  if (found) {
    finish_navigation(std::move(nav), std::move(found), cx);
    return;
  }
  // Not in the list: ask the service for the session's current record.
  auto client = client_;
  const auto generation = client_->generation();
  auto rx = runtime::background(cx.executor(), [client, session = nav.target.session_id] {
    protocol::SessionLookup lookup;
    lookup.session_id = session;
    return client->call<client::SessionGet>(lookup);
  });
  if (!rx) {
    finish_navigation(std::move(nav), std::unexpected(rx.error()), cx);
    return;
  }
  lookup_task_ = cx.spawn([rx = std::move(*rx), nav = std::move(nav), host = hello->host_id,
                           generation, epoch](ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
    auto result = co_await rx.recv();
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      if (!d.current_connection(generation) || d.selection_epoch_ != epoch) return;
      if (!result) {
        d.finish_navigation(std::move(nav), std::unexpected(std::string("后台查询已结束")), cx);
      } else if (!*result) {
        d.finish_navigation(std::move(nav), std::unexpected((*result).error().message()), cx);
      } else {
        const protocol::Session one[] = {(**result).session};
        auto match = navigation::exact_target(host, nav.target, one);
        d.finish_navigation(std::move(nav), std::move(match), cx);
      }
    });
  });
}

void Desktop::finish_navigation(protocol::Navigation nav,
                                std::expected<protocol::Session, std::string> outcome,
                                ui::Context<Desktop>& cx) {
  if (!outcome) {
    selected_launch_.reset();
    selected_record_.reset();
    navigated_target_.reset();
    navigation_failed_ = true;
    status_ = navigation::failure_text(outcome.error());
  } else {
    selected_record_ = *outcome;
    select_launch(outcome->launch_id, cx);
    if (selected_launch_ == outcome->launch_id) {
      focus_terminal_ = true;  // the keys typed next reach the session shown
      sidebar_.collapsed.erase(outcome->cwd);
      // Its row is brought into view, once in the list if it is not yet.
      if (!activity_.open) show_selected_row();
    }
    read_by_interaction(outcome->launch_id, cx);
    navigated_target_ = nav.target;
    status_ = std::string(navigation::located_text);
  }
  if (!nav.nonce.empty() && client_) {
    // Acknowledged whatever the outcome, so the service stops offering it;
    // a failed acknowledgement is neither shown nor retried.
    (void)runtime::background(cx.executor(), [client = client_, nonce = nav.nonce] {
      return client->call<client::DesktopNavigationAck>(protocol::NavigationAckParams{nonce})
          .has_value();
    });
  }
  cx.notify();
}

void Desktop::reload_pending_navigation(std::uint64_t generation, ui::Context<Desktop>& cx) {
  if (!current_connection(generation)) return;
  auto rx = runtime::background(cx.executor(), [client = client_] {
    return client->call<client::DesktopNavigationPending>(protocol::NoParams{});
  });
  if (!rx) return;
  pending_navigation_task_ = cx.spawn(
      [rx = std::move(*rx), generation](ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
        auto result = co_await rx.recv();
        self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
          if (!d.current_connection(generation) || !result) return;
          if (!*result) {
            d.status_ = navigation::reread_failure_text((*result).error().message());
            cx.notify();
            return;
          }
          auto& pending = (**result).navigation;
          if (!pending || !navigation::complete(*pending)) return;
          d.navigation_arrived(std::move(*pending), cx);
        });
      });
}

}  // namespace tarv::app
