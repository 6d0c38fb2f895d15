// The window lends its presence sync and its answer probe the client it
// holds now (and the probe its status line).

#include "root/desktop.hpp"

namespace tarv::app {

void Desktop::sync_desktop_presence(bool active, std::optional<std::string> viewing,
                                    ui::Context<Desktop>& cx) {
  static const presence::PresenceSync::Host<Desktop> host{
      [](Desktop& d) -> presence::PresenceSync& { return d.presence_; },
      [](Desktop& d) { return d.connection_.client(); }};
  presence_.sync(active, std::move(viewing), host, *this, cx);
}

void Desktop::watch_answers(ui::Context<Desktop>& cx) {
  static const answers::AnswerProbe::Host<Desktop> host{
      [](Desktop& d) -> answers::AnswerProbe& { return d.answers_; },
      [](Desktop& d) { return d.connection_.client(); },
      [](Desktop& d) -> std::string& { return d.status_; }};
  answers_.start(host, cx);
}

}  // namespace tarv::app
