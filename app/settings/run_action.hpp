#pragma once
// The generic path of one guarded action of the settings scene: claim the
// pipeline, make the call on a thread of its own (receipt-backed when it
// carries a request id), and apply its one result on the UI thread only
// while it is still the current action on the same connection. Included
// by the sections that start actions.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "settings/settings_view.hpp"
#include "tarv/client/operations.hpp"

namespace tarv::app::settings {

template <class M>
void SettingsView::run_action(std::string_view progress, typename M::Params params,
                              std::optional<std::string> request_id, Step<M> step, Cx& cx) {
  auto ticket = pipeline_.begin(progress, connected(), client_ ? client_->generation() : 0);
  if (!ticket) {
    cx.notify();
    return;
  }
  lock_forms(true);
  const bool tracked = request_id.has_value();
  if (tracked) {
    last_request_id_ = *request_id;
    outcome_unknown_ = false;
  }
  auto client = client_;
  auto rx = background(cx, [client, params = std::move(params), id = std::move(request_id)]() {
    if (id) return api::operation_request<M>(*client, params, *id);
    return client->template call<M>(params);
  });
  if (!rx) {
    pipeline_.finish(*ticket, ticket->generation);
    lock_forms(false);
    action_done(M::name, tracked, client::Error(rx.error()), cx);
    return;
  }
  tasks_.push_on(cx.executor(),
                 cx.spawn([rx = std::move(*rx), ticket = *ticket, tracked, step = std::move(step)](
                              ui::WeakEntity<SettingsView> self) mutable -> ui::Task<> {
                   auto result = co_await rx.recv();
                   self.update([&](SettingsView& v, Cx& cx) {
                     if (!v.finish_action(ticket, tracked, cx)) return;
                     if (!result) {
                       v.action_done(M::name, tracked, client::Error("后台结果通道已关闭"), cx);
                     } else if (!*result) {
                       v.action_done(M::name, tracked, result->error(), cx);
                     } else {
                       if (tracked) v.outcome_unknown_ = false;
                       if (step) step(v, std::move(**result), cx);
                       cx.notify();
                     }
                   });
                 }));
  cx.notify();
}

template <class M>
void SettingsView::confirm_action(ui::Prompt prompt, std::string_view progress,
                                  typename M::Params params, Step<M> step, Cx& cx) {
  auto ticket = pipeline_.begin("等待你的确认…", connected(), client_ ? client_->generation() : 0);
  if (!ticket) {
    cx.notify();
    return;
  }
  lock_forms(true);
  auto [tx, rx] = ui::channel<bool>(cx.executor(), 1);
  prompt.level = ui::PromptLevel::Warning;
  prompt.answers = {"取消", "确认"};
  cx.app().dialogs().prompt(prompt,
                            [tx = std::move(tx)](std::optional<std::size_t> answer) mutable {
                              tx.send(answer == std::size_t{1});
                            });
  tasks_.push_on(
      cx.executor(),
      cx.spawn([rx = std::move(rx), ticket = *ticket, progress = std::string(progress),
                params = std::move(params),
                step = std::move(step)](ui::WeakEntity<SettingsView> self) mutable -> ui::Task<> {
        auto answer = co_await rx.recv();
        self.update([&](SettingsView& v, Cx& cx) {
          if (!v.finish_action(ticket, false, cx)) return;
          if (!answer || !*answer) {
            v.pipeline_.status_text = "已取消，没有发送更改。";
            cx.notify();
            return;
          }
          v.run_action<M>(progress, std::move(params), api::request_id(), std::move(step), cx);
        });
      }));
  cx.notify();
}

}  // namespace tarv::app::settings
