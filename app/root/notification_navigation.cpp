// What a notification's navigation (navigation::NotificationFlow) reads and
// changes of the window: the located run is shown in its project, not on
// the wall, selected as located from a notification, its row brought into
// view and its finished turn marked read.

#include "navigation/notification_flow.hpp"
#include "root/desktop.hpp"
#include "root/desktop_panes.hpp"

namespace tarv::app {

const navigation::NotificationFlow::Host<Desktop>& Hosts::navigation_host() {
  static const navigation::NotificationFlow::Host<Desktop> host{
      .self = [](Desktop& d) -> navigation::NotificationFlow& { return d.notification_flow_; },
      .selection = [](Desktop& d) -> selection::SelectedRun& { return d.selection_; },
      .client = [](Desktop& d) { return d.connection_.client(); },
      .synced = [](Desktop& d) { return d.connection_.data().synced; },
      .sessions = [](Desktop& d) -> const std::vector<protocol::Session>& {
        return d.connection_.data().sessions;
      },
      .current = [](Desktop& d,
                    std::uint64_t generation) { return d.connection_.current(generation); },
      .say = [](Desktop& d, std::string text) { d.status_ = std::move(text); },
      .arrived = [](Desktop& d) { d.start_on_empty_ = false; },
      .show =
          [](Desktop& d, const protocol::Session& located, ui::Context<Desktop>& cx) {
            {
              DesktopPanes panes(d, cx);
              d.panes_.go_to_project(panes);
            }
            d.selecting(cx).launch(located.launch_id, navigation::SelectFrom::Notification);
            if (d.selection_.launch() == located.launch_id) {
              d.focus_terminal_ = true;  // the keys typed next reach the session shown
              d.column_.reveal_located(d, located.cwd);
            }
            d.marks_.read_by_interaction(d, located.launch_id, cx);
          }};
  return host;
}

void Desktop::navigation_arrived(protocol::Navigation navigation, ui::Context<Desktop>& cx) {
  navigation::NotificationFlow::arrived(navigation_host(), *this, std::move(navigation), cx);
}

void Desktop::apply_navigation(ui::Context<Desktop>& cx) {
  navigation::NotificationFlow::apply(navigation_host(), *this, cx);
}

}  // namespace tarv::app
