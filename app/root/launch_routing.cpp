// Sessions a later start of the program hands to this window
// (handover::Inbox): the window comes to the front and opens the session
// in the folder asked for, once its list is confirmed.

#include "root/desktop.hpp"

namespace tarv::app {

const handover::Inbox::Host<Desktop>& Hosts::inbox_host() {
  static const handover::Inbox::Host<Desktop> host{
      .self = [](Desktop& d) -> handover::Inbox& { return d.inbox_; },
      .arrived =
          [](Desktop& d, handover::LaunchRequest request, ui::Context<Desktop>& cx) {
            for (auto* window : d.app_.windows()) window->activate();
            if (!d.connection_.data().synced) {
              // The newest request waits for the list; the window's own
              // start-up session gives way to it.
              d.handed_launch_ = std::move(request);
              d.start_on_empty_ = false;
              cx.notify();
              return;
            }
            d.open_handed_launch(std::move(request), cx);
          }};
  return host;
}

void Desktop::open_handed_launch(handover::LaunchRequest request, ui::Context<Desktop>& cx) {
  mutations_.open(mutation_host(), *this,
                  {std::move(request.command), std::move(request.args), std::nullopt, std::nullopt,
                   std::nullopt, request.cwd.string()},
                  cx);
}

}  // namespace tarv::app
