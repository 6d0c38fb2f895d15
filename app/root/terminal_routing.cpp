// What the terminal area's actions (terminal::PickedFiles) read and change
// of the window.
#include "root/desktop.hpp"
#include "terminal/picked_files.hpp"

namespace tarv::app {

const terminal::PickedFiles::Host<Desktop>& Desktop::picked_host() {
  static const terminal::PickedFiles::Host<Desktop> host{
      .sessions = [](const Desktop& d) -> const std::vector<protocol::Session>& {
        return d.connection_.data().sessions;
      },
      .selected_launch = [](const Desktop& d) -> const std::optional<std::string>& {
        return d.selection_.launch();
      },
      .live_view = [](const Desktop& d, const std::string& launch) { return d.live_.view(launch); },
      .say =
          [](Desktop& d, std::string text) {
            d.status_ = std::move(text);
            d.status_tone_.reset();
          }};
  return host;
}

void Desktop::insert_images(std::optional<std::string> launch, ui::Context<Desktop>& cx) {
  terminal::PickedFiles::pick(std::move(launch), picked_host(), *this, cx);
}

}  // namespace tarv::app
