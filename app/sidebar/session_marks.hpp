#pragma once
// What the window keeps of the session list on its own side, and the marks
// the user sets on a session: the turns read here (marked at once, sent
// once; a failed send forgets the mark so the next interaction tries
// again), pin, unread mark, stash and remind later through the operation
// pipeline with their outcome in the status line, the hand-set marks that
// opening or reading a session takes back (sent beside the pipeline, since
// no user operation may wait on them, once per session while out), the
// timer that wakes the window when the earliest reminder falls due, and
// the pages of a folder's older sessions, whose rows keep the turns read
// here. The window lends a `Host` once, at construction.

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "shell/background.hpp"
#include "shell/tasks.hpp"
#include "sidebar/folder_pages.hpp"
#include "sidebar/organize.hpp"
#include "sidebar/read_marks.hpp"
#include "sidebar/reminder_timer.hpp"
#include "sidebar/sidebar_model.hpp"
#include "sidebar/status_vocabulary.hpp"
#include "sidebar/triage.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/operations.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::app::sidebar {

template <class W>
class SessionMarks {
 public:
  using Cx = ui::Context<W>;
  using Organized = std::vector<client::Result<client::SessionOrganize::Result>>;
  struct Host {
    std::function<SessionMarks&(W&)> self;
    std::function<std::vector<protocol::Session>&(W&)> sessions;
    // The list's change count moved after a local edit.
    std::function<void(W&)> changed;
    std::function<bool(const W&)> synced;
    std::function<std::span<const api::Launcher>(const W&)> launchers;
    // The record of a run, the selected one's as the window keeps it.
    std::function<const protocol::Session*(const W&, const std::string& launch)> record;
    // The selected run's own copy, and the archived page's rows.
    std::function<void(W&, const std::function<void(protocol::Session&)>&)> update_selected;
    std::function<std::vector<protocol::Session>&(W&)> archived_rows;
    std::function<std::shared_ptr<client::CoreClient>(W&)> client;
    std::function<std::string&(W&)> status;
    std::function<tasks::Tasks&(W&)> tasks;
    // An organize request changes a row's place: the sidebar column's
    // groups let go of the orders held under the pointer.
    std::function<void(W&)> release_held_orders;
    // The user's organize requests on the operation road; false when
    // refused. `then` gets the replies.
    std::function<bool(W&, std::vector<protocol::OrganizeParams>,
                       std::function<void(W&, Organized, Cx&)> then, Cx&)>
        request;
    std::function<void(W&, Cx&)> clear_picks;
    // The remind-later choices for a run, where the last menu opened.
    std::function<void(W&, const std::string& launch, std::int64_t now, Cx&)> remind_menu;
    // The earliest reminder after `now`, as of the list's last change.
    std::function<std::optional<std::int64_t>(W&, std::int64_t now)> next_reminder;
    // The sessions of a folder the service has that the list has not.
    std::function<std::uint64_t(const W&, std::string_view folder)> unloaded;
    // The folder pages on their way; `merged` reapplies the turns read here.
    FolderPages::Host<W> pages;
  };

  // `host` is the window's static table: the tasks keep a pointer to it.
  explicit SessionMarks(const Host& host) : host_(&host) {}

  const status::ReadMarks& read_marks() const { return read_marks_; }

  // The user saw this run: its finished turn is marked read here at once
  // and sent to the service once.
  void read_by_interaction(W& w, const std::string& launch, Cx& cx);
  // The turns read here, again over every record the window holds (a
  // record just added from the service may predate them).
  void reapply(W& w);
  // Pin, unread mark, stash and remind later of one session.
  void organize(W& w, const std::string& launch, const organize::OrganizeAction& action, Cx& cx);
  // A mark taken back beside the pipeline; `feedback` said once it went.
  void send(W& w, protocol::OrganizeParams params, std::optional<std::string> feedback, Cx& cx);
  void remind_menu(W& w, const std::string& launch, Cx& cx);
  // Stashes every listed session without a reminder; clears the picks.
  void stash_many(W& w, const std::vector<std::string>& launches, Cx& cx);
  // The user came back to the session: a hand-set unread mark and a stash
  // are taken back.
  void undo_opened(W& w, const protocol::Session& record, Cx& cx);
  // Keeps one timer armed for the earliest reminder ahead.
  void arm_reminder(W& w, Cx& cx);

  // The next page of a folder's older sessions; one request per folder at
  // a time. Paging restarts with every snapshot (`clear_pages`).
  void load_more(W& w, const std::string& folder, Cx& cx) {
    pages_.load(folder, w, host_->pages, cx);
  }
  std::uint64_t unloaded(const W& w, std::string_view folder) const {
    return host_->unloaded(w, folder);
  }
  bool loading(const std::string& folder) const { return pages_.loading(folder); }
  void clear_pages() { pages_.clear(); }
  FolderPages& pages() { return pages_; }

 private:
  void request(W& w, std::vector<protocol::OrganizeParams> batch,
               std::optional<std::string> feedback, Cx& cx);

  const Host* host_;
  status::ReadMarks read_marks_;
  // Sessions whose hand-set unread mark or stash is being taken back.
  std::set<std::string> unmarking_;
  ReminderTimer reminders_;
  FolderPages pages_;
};

template <class W>
void SessionMarks<W>::read_by_interaction(W& w, const std::string& launch, Cx& cx) {
  if (!host_->synced(w)) return;
  const auto* record = host_->record(w, launch);
  if (!record) return;
  // Reading it takes back the unread mark the user set by hand.
  if (auto unmark = organize::read_params(*record);
      unmark && unmarking_.insert(record->session_id).second)
    send(w, std::move(*unmark), std::nullopt, cx);
  auto turn = read_marks_.due(*record);
  if (!turn) return;
  // Disconnected: no mark, so the first interaction after reconnecting sends.
  auto client = host_->client(w);
  if (!client || client->connection_state() != client::ConnectionState::Ready) return;
  auto params = protocol::InteractionParams::at(launch, status::now_ms());
  params.session_id = record->session_id;
  params.turn_sequence = *turn;
  read_marks_.mark(host_->sessions(w), launch, *turn);
  host_->changed(w);
  host_->update_selected(w,
                         [&](protocol::Session& kept) { read_marks_.apply(std::span(&kept, 1)); });
  auto rx = runtime::background(cx.executor(), [client, params] {
    return api::operation_request<client::SessionRead>(*client, params, api::request_id())
        .has_value();
  });
  if (!rx) {
    read_marks_.forget(launch, *turn);
    return;
  }
  const auto* h = host_;
  host_->tasks(w).push_on(
      cx.executor(), cx.spawn([rx = std::move(*rx), launch, turn = *turn,
                               h](ui::WeakEntity<W> self) mutable -> ui::Task<> {
        auto sent = co_await rx.recv();
        if (sent && *sent) co_return;
        self.update([&](W& w, Cx&) { h->self(w).read_marks_.forget(launch, turn); });
      }));
  cx.notify();
}

template <class W>
void SessionMarks<W>::reapply(W& w) {
  read_marks_.apply(host_->sessions(w));
  host_->changed(w);
  read_marks_.apply(host_->archived_rows(w));
  host_->update_selected(w,
                         [&](protocol::Session& kept) { read_marks_.apply(std::span(&kept, 1)); });
}

template <class W>
void SessionMarks<W>::organize(W& w, const std::string& launch,
                               const organize::OrganizeAction& action, Cx& cx) {
  const auto& sessions = host_->sessions(w);
  const auto it = std::ranges::find(sessions, launch, &protocol::Session::launch_id);
  if (it == sessions.end()) return;
  const auto now = status::now_ms();
  auto params = organize::params(it->session_id, action, now);
  if (!params) {
    host_->status(w) = params.error();
    cx.notify();
    return;
  }
  auto feedback =
      organize::feedback(action, activity::session_title(*it, host_->launchers(w)), now);
  host_->release_held_orders(w);
  std::vector<protocol::OrganizeParams> one;
  one.push_back(std::move(*params));
  request(w, std::move(one), std::move(feedback), cx);
}

template <class W>
void SessionMarks<W>::request(W& w, std::vector<protocol::OrganizeParams> batch,
                              std::optional<std::string> feedback, Cx& cx) {
  const auto client = host_->client(w);
  if (!client || client->connection_state() != client::ConnectionState::Ready) {
    host_->status(w) = std::string(organize::offline_text);
    cx.notify();
    return;
  }
  const auto* h = host_;
  host_->request(
      w, std::move(batch),
      [h, feedback = std::move(feedback)](W& w, Organized replies, Cx&) {
        // The batch's one line, once every request went through.
        if (feedback && std::ranges::all_of(replies, [](const auto& r) { return r.has_value(); }))
          h->status(w) = *feedback;
      },
      cx);
}

template <class W>
void SessionMarks<W>::send(W& w, protocol::OrganizeParams params,
                           std::optional<std::string> feedback, Cx& cx) {
  auto session = params.session_id;
  auto client = host_->client(w);
  auto& status = host_->status(w);
  if (!client || client->connection_state() != client::ConnectionState::Ready) {
    unmarking_.erase(session);
    status = std::string(organize::offline_text);
    cx.notify();
    return;
  }
  auto rx = runtime::background(cx.executor(), [client, params = std::move(params)] {
    auto reply =
        api::operation_request<client::SessionOrganize>(*client, params, api::request_id());
    return reply ? std::string() : reply.error().message();
  });
  if (!rx) {
    unmarking_.erase(session);
    status = "没能整理会话：" + rx.error();
    cx.notify();
    return;
  }
  const auto* h = host_;
  host_->tasks(w).push_on(
      cx.executor(),
      cx.spawn([rx = std::move(*rx), feedback = std::move(feedback), session = std::move(session),
                h](ui::WeakEntity<W> self) mutable -> ui::Task<> {
        auto failure = co_await rx.recv();
        self.update([&](W& w, Cx& cx) {
          h->self(w).unmarking_.erase(session);
          auto& status = h->status(w);
          if (!failure)
            status = "没能整理会话：organize_channel_closed";
          else if (!failure->empty())
            status = "没能整理会话：" + *failure;
          else if (feedback)
            status = *feedback;
          cx.notify();
        });
      }));
}

template <class W>
void SessionMarks<W>::stash_many(W& w, const std::vector<std::string>& launches, Cx& cx) {
  std::vector<protocol::OrganizeParams> batch;
  for (const auto& s : host_->sessions(w)) {
    if (s.details.archived || std::ranges::find(launches, s.launch_id) == launches.end()) continue;
    protocol::OrganizeParams params;
    params.session_id = s.session_id;
    params.stash = protocol::StashChange::set(protocol::Fold{});
    batch.push_back(std::move(params));
  }
  const auto count = batch.size();
  if (count > 0)
    request(w, std::move(batch), fmt::format("已收起 {} 个会话，需要你时会回到列表", count), cx);
  host_->clear_picks(w, cx);
}

template <class W>
void SessionMarks<W>::remind_menu(W& w, const std::string& launch, Cx& cx) {
  const auto& sessions = host_->sessions(w);
  if (std::ranges::find(sessions, launch, &protocol::Session::launch_id) == sessions.end()) return;
  host_->remind_menu(w, launch, status::now_ms(), cx);
}

template <class W>
void SessionMarks<W>::undo_opened(W& w, const protocol::Session& record, Cx& cx) {
  auto params = organize::opened_params(record);
  if (!params || !unmarking_.insert(record.session_id).second) return;
  send(w, std::move(*params), std::nullopt, cx);
}

template <class W>
void SessionMarks<W>::arm_reminder(W& w, Cx& cx) {
  const auto now = status::now_ms();
  const auto* h = host_;
  reminders_.arm(
      host_->next_reminder(w, now), now,
      [h](W& w) -> ReminderTimer& { return h->self(w).reminders_; }, cx);
}

}  // namespace tarv::app::sidebar
