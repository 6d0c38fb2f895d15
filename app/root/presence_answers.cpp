// The window lends its presence sync the client it holds now.

#include "root/desktop.hpp"

namespace tarv::app {

void Desktop::sync_desktop_presence(bool active, std::optional<std::string> viewing,
                                    ui::Context<Desktop>& cx) {
  static const presence::PresenceSync::Host<Desktop> host{
      [](Desktop& d) -> presence::PresenceSync& { return d.presence_; },
      [](Desktop& d) { return d.connection_.client(); }};
  presence_.sync(active, std::move(viewing), host, *this, cx);
}

}  // namespace tarv::app
