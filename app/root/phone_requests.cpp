// A phone that scanned a pairing offer asks to connect: the window comes to
// the front and asks the user, and the answer goes to the service once.
// Closing the question without a choice refuses.
#include "activity/phone_prompt.hpp"
#include "root/desktop.hpp"
#include "root/operation_texts.hpp"
#include "shell/background.hpp"
#include "tarv/client/methods.hpp"

namespace tarv::app {

void Desktop::phone_wants_in(const protocol::RemotePairingRequest& request,
                             std::uint64_t generation, ui::Context<Desktop>& cx) {
  if (!current_connection(generation)) return;
  for (auto* w : app_.windows()) w->activate();
  auto name = activity::phone_name(request.name);
  auto self = cx.weak_entity();
  app_.dialogs().prompt(activity::phone_prompt(name),
                        [self, device = request.device, name](std::optional<std::size_t> answer) {
                          const bool allow = answer == 1u;
                          self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
                            d.answer_phone(device, allow, name, cx);
                          });
                        });
}

void Desktop::answer_phone(const std::string& device, bool allow, const std::string& name,
                           ui::Context<Desktop>& cx) {
  if (!connection_.client()) {
    status_ = std::string(activity::unanswered_text);
    cx.notify();
    return;
  }
  auto rx = runtime::background(cx.executor(), [client = connection_.client(), device, allow] {
    return client->call<client::RemotePairAnswer>(protocol::RemotePairAnswerParams{device, allow});
  });
  if (!rx) {
    status_ = std::string(activity::unanswered_text);
    cx.notify();
    return;
  }
  tasks_.push_on(cx.executor(), cx.spawn([rx = std::move(*rx), allow, name](
                                             ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
    auto result = co_await rx.recv();
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      if (!result)
        d.status_ = std::string(activity::unanswered_text);
      else if (!*result)
        d.status_ = commands::operation_error_message((*result).error());
      else
        d.status_ = activity::answered_text(allow, name);
      // An open phone section lists the phone just let in.
      d.phones_changed(cx);
      cx.notify();
    });
  }));
}

void Desktop::phones_changed(ui::Context<Desktop>&) {
  if (auto view = settings_scene_.view())
    view->update(
        [](settings::SettingsView& v, settings::SettingsView::Cx& vcx) { v.phones_changed(vcx); });
}

}  // namespace tarv::app
