// What a phone's request to connect (activity::PhoneRequests) reads and
// changes of the window.
#include "activity/phone_requests.hpp"
#include "operations/operation_texts.hpp"
#include "root/desktop.hpp"

namespace tarv::app {

const activity::PhoneRequests::Host<Desktop>& Hosts::phone_host() {
  static const activity::PhoneRequests::Host<Desktop> host{
      [](Desktop& d) { return d.connection_.client(); },
      [](Desktop& d) -> tasks::Tasks& { return d.tasks_; },
      [](Desktop& d, std::string text) { d.status_ = std::move(text); },
      [](const client::Error& error) { return commands::operation_error_message(error); },
      [](Desktop& d, ui::Context<Desktop>&) { d.settings_scene_.phones_changed(); }};
  return host;
}

}  // namespace tarv::app
