// What a phone's request to connect reads and changes of the window.
#include "activity/phone_requests.hpp"
#include "operations/operation_texts.hpp"
#include "root/desktop.hpp"

namespace tarv::app {

const activity::PhoneRequests::Host<Desktop>& Desktop::phone_host() {
  static const activity::PhoneRequests::Host<Desktop> host{
      [](Desktop& d) { return d.connection_.client(); },
      [](Desktop& d) -> tasks::Tasks& { return d.tasks_; },
      [](Desktop& d, std::string text) { d.status_ = std::move(text); },
      [](const client::Error& error) { return commands::operation_error_message(error); },
      [](Desktop& d, ui::Context<Desktop>& cx) { d.phones_changed(cx); }};
  return host;
}

void Desktop::phone_wants_in(const protocol::RemotePairingRequest& request,
                             std::uint64_t generation, ui::Context<Desktop>& cx) {
  if (!current_connection(generation)) return;
  activity::PhoneRequests::arrived(request, phone_host(), cx);
}

void Desktop::answer_phone(const std::string& device, bool allow, const std::string& name,
                           ui::Context<Desktop>& cx) {
  activity::PhoneRequests::answer(device, allow, name, phone_host(), *this, cx);
}

void Desktop::phones_changed(ui::Context<Desktop>&) {
  if (auto view = settings_scene_.view())
    view->update(
        [](settings::SettingsView& v, settings::SettingsView::Cx& vcx) { v.phones_changed(vcx); });
}

}  // namespace tarv::app
