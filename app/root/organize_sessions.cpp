// Pin, unread mark, stash and remind later on the window: one
// "session.organize" per change through the operation pipeline (the marks
// opening or reading a session takes back go out on their own, since no
// user operation may wait on them), its outcome in the status line, and the
// timer that wakes the window when the earliest reminder falls due (the
// sidebar then shows that session again).
#include <fmt/format.h>

#include <algorithm>

#include "commands/organize_menu.hpp"
#include "navigation/selection.hpp"
#include "operations/requests.hpp"
#include "root/desktop.hpp"
#include "shell/background.hpp"
#include "sidebar/triage.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/operations.hpp"

namespace tarv::app {

void Desktop::organize(const std::string& launch, const organize::OrganizeAction& action,
                       ui::Context<Desktop>& cx) {
  const auto* s = selection::find_launch(connection_.data().sessions, launch);
  if (!s) return;
  const auto now = status::now_ms();
  auto params = organize::params(s->session_id, action, now);
  if (!params) {
    status_ = params.error();
    cx.notify();
    return;
  }
  auto feedback =
      organize::feedback(action, activity::session_title(*s, connection_.data().launchers), now);
  // Every group shows its fresh order, so the changed row lands where it
  // now belongs.
  sidebar_.held_orders.clear();
  std::vector<protocol::OrganizeParams> one;
  one.push_back(std::move(*params));
  request_organize(std::move(one), std::move(feedback), cx);
}

void Desktop::request_organize(std::vector<protocol::OrganizeParams> batch,
                               std::optional<std::string> feedback, ui::Context<Desktop>& cx) {
  operations::start_requests<client::SessionOrganize>(
      road(), *this, std::move(batch),
      [feedback = std::move(feedback)](Desktop& d, auto replies, ui::Context<Desktop>&) {
        // The batch's one line, once every request went through.
        if (feedback && std::ranges::all_of(replies, [](const auto& r) { return r.has_value(); }))
          d.status_ = *feedback;
      },
      cx);
}

void Desktop::send_organize(protocol::OrganizeParams params, std::optional<std::string> feedback,
                            ui::Context<Desktop>& cx) {
  auto session = params.session_id;
  if (!connection_.client() ||
      connection_.client()->connection_state() != client::ConnectionState::Ready) {
    unmarking_.erase(session);
    status_ = std::string(organize::offline_text);
    cx.notify();
    return;
  }
  auto rx = runtime::background(
      cx.executor(), [client = connection_.client(), params = std::move(params)] {
        auto reply =
            api::operation_request<client::SessionOrganize>(*client, params, api::request_id());
        return reply ? std::string() : reply.error().message();
      });
  if (!rx) {
    unmarking_.erase(session);
    status_ = "没能整理会话：" + rx.error();
    cx.notify();
    return;
  }
  tasks_.push_on(
      cx.executor(),
      cx.spawn([rx = std::move(*rx), feedback = std::move(feedback),
                session = std::move(session)](ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
        auto failure = co_await rx.recv();
        self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
          d.unmarking_.erase(session);
          if (!failure)
            d.status_ = "没能整理会话：organize_channel_closed";
          else if (!failure->empty())
            d.status_ = "没能整理会话：" + *failure;
          else if (feedback)
            d.status_ = *feedback;
          cx.notify();
        });
      }));
}

void Desktop::stash_many(const std::vector<std::string>& launches, ui::Context<Desktop>& cx) {
  std::vector<protocol::OrganizeParams> batch;
  for (const auto& s : connection_.data().sessions) {
    if (s.details.archived || std::ranges::find(launches, s.launch_id) == launches.end()) continue;
    protocol::OrganizeParams params;
    params.session_id = s.session_id;
    params.stash = protocol::StashChange::set(protocol::Fold{});
    batch.push_back(std::move(params));
  }
  const auto count = batch.size();
  if (count > 0)
    request_organize(std::move(batch), fmt::format("已收起 {} 个会话，需要你时会回到列表", count),
                     cx);
  batches_.clear_picks(cx);
}

void Desktop::remind_menu(const std::string& launch, ui::Context<Desktop>& cx) {
  if (!selection::find_launch(connection_.data().sessions, launch)) return;
  // Where the menu that offered "稍后提醒…" opened, or a fixed spot when
  // no menu has.
  const auto origin = menu_.read().last_origin().value_or(menus::Origin{{120, 120}});
  const auto now = status::now_ms();
  menus(cx).open(origin.at, commands::remind_entries(organize::offered(now), now, launch),
                 origin.corner);
}

void Desktop::arm_reminder(ui::Context<Desktop>& cx) {
  const auto now = status::now_ms();
  reminders_.arm(
      list_summary().next_reminder(now), now,
      +[](Desktop& d) -> sidebar::ReminderTimer& { return d.reminders_; }, cx);
}

}  // namespace tarv::app
