#pragma once
// A phone that scanned a pairing offer asks to connect: the window comes to
// the front and asks the user, and the answer goes to the service once.
// Closing the question without a choice refuses. Nothing is kept between
// requests; the window lends its client, its task list, its status line
// and the settings' phone list that follows an answer.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "activity/phone_prompt.hpp"
#include "shell/background.hpp"
#include "shell/tasks.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/protocol/phone_link.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/window.hpp"

namespace tarv::app::activity {

struct PhoneRequests {
  template <class W>
  struct Host {
    std::function<std::shared_ptr<client::CoreClient>(W&)> client;
    std::function<tasks::Tasks&(W&)> tasks;
    std::function<void(W&, std::string)> say;
    // The sentence for a call the service failed or refused.
    std::function<std::string(const client::Error&)> failure_text;
    // The service's phones changed: an open phone section reads them again.
    std::function<void(W&, ui::Context<W>&)> phones_changed;
  };

  // The request of the current connection; the host is the window's
  // static table, which the prompt's answer keeps a pointer to.
  template <class W>
  static void arrived(const protocol::RemotePairingRequest& request, const Host<W>& host,
                      ui::Context<W>& cx);
  template <class W>
  static void answer(const std::string& device, bool allow, const std::string& name,
                     const Host<W>& host, W& w, ui::Context<W>& cx);
};

template <class W>
void PhoneRequests::arrived(const protocol::RemotePairingRequest& request, const Host<W>& host,
                            ui::Context<W>& cx) {
  for (auto* window : cx.app().windows()) window->activate();
  auto name = phone_name(request.name);
  auto self = cx.weak_entity();
  const auto* h = &host;
  cx.app().dialogs().prompt(phone_prompt(name), [self, h, device = request.device,
                                                 name](std::optional<std::size_t> answer) {
    const bool allow = answer == 1u;
    self.update(
        [&](W& w, ui::Context<W>& cx) { PhoneRequests::answer(device, allow, name, *h, w, cx); });
  });
}

template <class W>
void PhoneRequests::answer(const std::string& device, bool allow, const std::string& name,
                           const Host<W>& host, W& w, ui::Context<W>& cx) {
  auto client = host.client(w);
  if (!client) {
    host.say(w, std::string(unanswered_text));
    cx.notify();
    return;
  }
  auto rx = runtime::background(cx.executor(), [client, device, allow] {
    return client->template call<client::RemotePairAnswer>(
        protocol::RemotePairAnswerParams{device, allow});
  });
  if (!rx) {
    host.say(w, std::string(unanswered_text));
    cx.notify();
    return;
  }
  const auto* h = &host;
  host.tasks(w).push_on(cx.executor(), cx.spawn([rx = std::move(*rx), allow, name,
                                                 h](ui::WeakEntity<W> self) mutable -> ui::Task<> {
    auto result = co_await rx.recv();
    self.update([&](W& w, ui::Context<W>& cx) {
      if (!result)
        h->say(w, std::string(unanswered_text));
      else if (!*result)
        h->say(w, h->failure_text((*result).error()));
      else
        h->say(w, answered_text(allow, name));
      // An open phone section lists the phone just let in.
      h->phones_changed(w, cx);
      cx.notify();
    });
  }));
}

}  // namespace tarv::app::activity
