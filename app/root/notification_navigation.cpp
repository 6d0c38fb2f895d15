// A click on a service notification selects that exact run: the request is
// checked against the connected service's host, matched in the synced list
// or looked up, and acknowledged so the service can forget it. A request
// that cannot be matched exactly leaves no run selected and says why.

#include "navigation/navigation.hpp"
#include "root/desktop.hpp"
#include "root/desktop_panes.hpp"
#include "shell/background.hpp"
#include "tarv/client/methods.hpp"

namespace tarv::app {

void Desktop::navigation_arrived(protocol::Navigation navigation, ui::Context<Desktop>& cx) {
  start_on_empty_ = false;
  selection_.navigate(std::move(navigation));
  for (auto* w : app_.windows()) w->activate();
  apply_navigation(cx);
}

void Desktop::apply_navigation(ui::Context<Desktop>& cx) {
  if (!connection_.data().synced || !selection_.navigation_pending()) return;
  auto nav = std::move(*selection_.take_navigation());
  if (!connection_.client()) return;  // nothing to answer to: dropped unseen
  auto hello = connection_.client()->hello();
  const auto epoch = selection_.bump();
  if (!hello || hello->host_id.empty() || hello->host_id != nav.target.host_id) {
    finish_navigation(std::move(nav), std::unexpected(std::string(navigation::other_host_text)),
                      cx);
    return;
  }
  auto found = navigation::exact_target(hello->host_id, nav.target, connection_.data().sessions);
  if (found) {
    finish_navigation(std::move(nav), std::move(found), cx);
    return;
  }
  // Not in the list: ask the service for the session's current record.
  auto client = connection_.client();
  const auto generation = connection_.client()->generation();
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
      if (!d.current_connection(generation) || d.selection_.epoch() != epoch) return;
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
    selection_.navigation_failed();
    status_ = navigation::failure_text(outcome.error());
  } else {
    selection_.keep_record(*outcome);
    {
      // The located run is shown in its project, not on the wall.
      DesktopPanes panes(*this, cx);
      panes_.go_to_project(panes);
    }
    select_launch(outcome->launch_id, cx, SelectFrom::Notification);
    if (selection_.launch() == outcome->launch_id) {
      focus_terminal_ = true;  // the keys typed next reach the session shown
      sidebar_.collapsed.erase(outcome->cwd);
      // Its row is brought into view, once in the list if it is not yet.
      if (!activity_.open) show_selected_row();
    }
    read_by_interaction(outcome->launch_id, cx);
    selection_.located(nav.target);
    status_ = std::string(navigation::located_text);
  }
  if (!nav.nonce.empty() && connection_.client()) {
    // Acknowledged whatever the outcome, so the service stops offering it;
    // a failed acknowledgement is neither shown nor retried.
    (void)runtime::background(cx.executor(), [client = connection_.client(), nonce = nav.nonce] {
      return client->call<client::DesktopNavigationAck>(protocol::NavigationAckParams{nonce})
          .has_value();
    });
  }
  cx.notify();
}

void Desktop::reload_pending_navigation(std::uint64_t generation, ui::Context<Desktop>& cx) {
  if (!current_connection(generation)) return;
  auto rx = runtime::background(cx.executor(), [client = connection_.client()] {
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
