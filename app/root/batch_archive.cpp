// Archiving several sessions at once (the picked rows, or every ended
// session of a folder) and the offer to undo the last archive for ten
// seconds. Each archive and un-archive is a request of its own with its
// own request id, so one failure never stops the others and nothing is
// sent twice.

#include <fmt/format.h>

#include <algorithm>

#include "navigation/selection.hpp"
#include "root/desktop.hpp"
#include "root/desktop_panes.hpp"
#include "root/operation_texts.hpp"
#include "shell/background.hpp"
#include "sidebar/triage.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/operations.hpp"

namespace tarv::app {

namespace {

using Replies = std::vector<client::Result<protocol::SessionUpdated>>;

// Done: the service said so. A refusal changed nothing; any other failure,
// or a state short of success, leaves the outcome to its receipt.
bool done(const client::Result<protocol::SessionUpdated>& r) {
  return r && r->operation_state.value_or(protocol::OperationState::Succeeded) ==
                  protocol::OperationState::Succeeded;
}
bool unconfirmed(const client::Result<protocol::SessionUpdated>& r) {
  return r ? !done(r) : !commands::is_refusal(r.error());
}

// The replies of a batch whose background call ended without them: none
// of them is known.
Replies lost_replies(std::size_t n) {
  Replies out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(client::fail("后台结果通道已关闭"));
  return out;
}

}  // namespace

void Desktop::note_batch_receipts(const Replies& results, const std::vector<std::string>& ids) {
  pipeline_.settle(false);
  for (std::size_t i = 0; i < results.size() && i < ids.size(); ++i) {
    if (!unconfirmed(results[i])) continue;
    pipeline_.unconfirmed_request(ids[i]);
    return;
  }
}

void Desktop::pick_row(const std::vector<std::string>& visible, const std::string& clicked,
                       unsigned modifiers, ui::Context<Desktop>& cx) {
  operations::pick(visible, picks_, selection_.launch(), clicked, modifiers);
  cx.notify();
}

void Desktop::clear_picks(ui::Context<Desktop>& cx) {
  if (picks_.launches.empty() && !picks_.anchor) return;
  picks_ = {};
  cx.notify();
}

void Desktop::archive_many(const std::vector<std::string>& launches, ui::Context<Desktop>& cx) {
  if (!action_ready(cx)) return;
  std::vector<protocol::Session> picked;
  for (const auto& launch : launches)
    if (const auto* s = selection::find_launch(connection_.data().sessions, launch);
        s && !s->details.archived)
      picked.push_back(*s);
  if (picked.empty()) {
    status_ = "请先选择要归档的会话。";
    cx.notify();
    return;
  }
  // Every picked session gets its own answer; one failure stops nothing.
  auto progress = fmt::format("正在核对 {} 个会话的归档条件…", picked.size());
  check_plans(std::move(picked), false, std::move(progress), &Desktop::batch_planned, cx);
}

void Desktop::batch_planned(const operations::ClosePlans& plans,
                            const std::vector<protocol::Session>& picked, std::uint64_t generation,
                            ui::Context<Desktop>& cx) {
  pipeline_.arrived();
  cx.notify();
  if (!current_connection(generation)) {
    status_ = "连接已经变化，本次没有归档；请重新选择。";
    return;
  }
  std::vector<std::string> titles;
  for (const auto& s : picked)
    titles.push_back(activity::session_title(s, connection_.data().launchers));
  auto plan = operations::batch_plan(picked, titles, plans);
  if (plan.ready.empty()) {
    status_ = operations::blocked_text(plan.blocked);
    return;
  }
  status_.clear();
  auto body = operations::batch_confirmation(plan);
  if (!body) {
    start_batch(std::move(plan), generation, cx);
    return;
  }
  auto self = cx.weak_entity();
  const ui::Prompt prompt{ui::PromptLevel::Warning,
                          fmt::format("停止并归档 {} 个会话？", plan.ready.size()),
                          std::move(*body),
                          {"取消", "停止并归档"}};
  app_.dialogs().prompt(prompt, [self, plan, generation](std::optional<std::size_t> answer) {
    if (answer != 1u) return;
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) { d.start_batch(plan, generation, cx); });
  });
}

void Desktop::start_batch(operations::BatchPlan plan, std::uint64_t generation,
                          ui::Context<Desktop>& cx) {
  if (!current_connection(generation)) return;
  auto client = connection_.client();
  auto ticket = pipeline_.start(plan.ready.size());
  const auto ids = ticket.request_ids;
  auto rx = runtime::background(cx.executor(), [client, ready = plan.ready, ids] {
    Replies results;
    for (std::size_t i = 0; i < ready.size(); ++i)
      results.push_back(
          api::operation_request<client::SessionArchive>(*client, ready[i].params, ids[i]));
    return results;
  });
  if (!rx) {
    ticket.guard.release();
    batch_archived(plan, lost_replies(plan.ready.size()), ids, cx);
    return;
  }
  auto guard = std::move(ticket.guard);
  status_ = fmt::format("正在归档 {} 个会话…", plan.ready.size());
  tasks_.push_on(cx.executor(), cx.spawn([rx = std::move(*rx), guard = std::move(guard), plan,
                                          ids](ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
    auto results = co_await rx.recv();
    guard.release();
    if (!results) results = lost_replies(plan.ready.size());
    self.update(
        [&](Desktop& d, ui::Context<Desktop>& cx) { d.batch_archived(plan, *results, ids, cx); });
  }));
  cx.notify();
}

void Desktop::batch_archived(const operations::BatchPlan& plan, const Replies& results,
                             const std::vector<std::string>& request_ids,
                             ui::Context<Desktop>& cx) {
  pipeline_.arrived();
  note_batch_receipts(results, request_ids);
  std::vector<panes::ArchiveReply> replies;
  std::vector<operations::UndoTarget> entries;
  for (std::size_t i = 0; i < plan.ready.size(); ++i) {
    const auto& item = plan.ready[i];
    const bool archived = i < results.size() && done(results[i]);
    replies.push_back({item.launch_id, archived});
    if (archived) entries.push_back({item.session_id, item.run_kind});
  }
  DesktopPanes w(*this, cx);
  auto message = panes_.finish_batch_archive(w, replies);
  picks_ = {};
  const auto keep = status_;
  load_archived(archived_.offset, cx);
  status_ = keep;
  if (entries.empty()) {
    status_ = std::move(message.text);
  } else {
    const auto left = replies.size() - entries.size() + plan.blocked.size();
    auto text = operations::batch_result_text(entries.size(), left);
    offer_undo(std::move(entries), std::move(text), cx);
  }
  cx.notify();
}

void Desktop::archive_ended(std::optional<std::string> folder, ui::Context<Desktop>& cx) {
  if (!action_ready(cx) || !connection_.client()) return;
  const auto generation = connection_.client()->generation();
  auto ticket = pipeline_.start();
  const auto request_id = ticket.request_id();
  auto client = connection_.client();
  const protocol::ArchiveEndedParams params{std::move(folder)};
  auto rx = runtime::background(cx.executor(), [client, params, request_id] {
    return api::operation_request<client::SessionArchiveEnded>(*client, params, request_id);
  });
  if (!rx) {
    ticket.guard.release();
    ended_archived(client::fail(rx.error()), generation, cx);
    return;
  }
  auto guard = std::move(ticket.guard);
  status_ = "正在归档已结束会话…";
  operation_task_ = cx.spawn([rx = std::move(*rx), guard = std::move(guard),
                              generation](ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
    auto result = co_await rx.recv();
    guard.release();
    if (!result) result = client::fail("后台结果通道已关闭");
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      d.ended_archived(std::move(*result), generation, cx);
    });
  });
  cx.notify();
}

void Desktop::ended_archived(client::Result<protocol::ArchiveEndedResult> result,
                             std::uint64_t generation, ui::Context<Desktop>& cx) {
  pipeline_.arrived();
  cx.notify();
  if (!current_connection(generation)) {
    pipeline_.settle(true);
    return;
  }
  if (!result) {
    pipeline_.settle(!commands::is_refusal(result.error()));
    status_ = commands::operation_error_message(result.error());
    return;
  }
  pipeline_.settle(false);
  const auto& ids = result->archived_session_ids;
  if (ids.empty()) {
    set_notice(status::NoticeTone::Success, "没有需要归档的已结束会话。");
    return;
  }
  if (archived_open_) load_archived(archived_.offset, cx);
  std::vector<operations::UndoTarget> entries;
  for (const auto& id : ids) entries.push_back({id, 0});
  offer_undo(std::move(entries), fmt::format("已归档 {} 个已结束会话", ids.size()), cx);
}

void Desktop::offer_undo(std::vector<operations::UndoTarget> entries, std::string text,
                         ui::Context<Desktop>& cx) {
  status_ = text;
  undo_ = operations::ArchiveUndo{std::move(entries), text};
  auto self = cx.weak_entity();
  undo_timer_ = ui::Timer(app_.executor(), ui::Millis(operations::undo_window_ms), [self, text] {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      if (!operations::undo_expires(d.undo_, text)) return;
      d.undo_.reset();
      if (d.status_ == text) d.status_.clear();
      cx.notify();
    });
  });
  cx.notify();
}

void Desktop::forget_returned_undo() {
  if (!undo_) return;
  const bool listed = std::any_of(
      connection_.data().sessions.begin(), connection_.data().sessions.end(), [&](const auto& s) {
        return !s.details.archived &&
               std::any_of(undo_->entries.begin(), undo_->entries.end(),
                           [&](const auto& e) { return e.session_id == s.session_id; });
      });
  if (!undo_->left_list) {
    undo_->left_list = !listed;
    return;
  }
  if (!listed) return;
  undo_.reset();
  undo_timer_.cancel();
}

void Desktop::undo_archive(ui::Context<Desktop>& cx) {
  if (!undo_) return;
  // Refused while another operation runs: the offer stays for a second try.
  if (!action_ready(cx) || !connection_.client()) return;
  auto undo = std::exchange(undo_, std::nullopt);
  undo_timer_.cancel();
  // Only the exact sessions of that archive, and only while none of them
  // is back in the list by another way.
  std::vector<std::string> listed;
  for (const auto& s : connection_.data().sessions)
    if (!s.details.archived) listed.push_back(s.session_id);
  if (!operations::undo_applies(*undo, listed)) {
    set_notice(status::NoticeTone::Warning,
               "归档记录已经变化，本次未撤销；可以在“已归档”中逐个恢复。");
    cx.notify();
    return;
  }
  const auto generation = connection_.client()->generation();
  auto client = connection_.client();
  auto ticket = pipeline_.start(undo->entries.size());
  const auto ids = ticket.request_ids;
  auto rx = runtime::background(cx.executor(), [client, entries = undo->entries, ids] {
    Replies results;
    for (std::size_t i = 0; i < entries.size(); ++i)
      results.push_back(api::operation_request<client::SessionUnarchive>(
          *client, protocol::SessionRef{entries[i].session_id}, ids[i]));
    return results;
  });
  if (!rx) {
    ticket.guard.release();
    undo_done(undo->entries, lost_replies(undo->entries.size()), ids, generation, cx);
    return;
  }
  auto guard = std::move(ticket.guard);
  status_ = "正在撤销归档…";
  tasks_.push_on(cx.executor(),
                 cx.spawn([rx = std::move(*rx), guard = std::move(guard), entries = undo->entries,
                           ids, generation](ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
                   auto results = co_await rx.recv();
                   guard.release();
                   if (!results) results = lost_replies(entries.size());
                   self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
                     d.undo_done(entries, *results, ids, generation, cx);
                   });
                 }));
  cx.notify();
}

void Desktop::undo_done(const std::vector<operations::UndoTarget>& entries, const Replies& results,
                        const std::vector<std::string>& request_ids, std::uint64_t generation,
                        ui::Context<Desktop>& cx) {
  pipeline_.arrived();
  note_batch_receipts(results, request_ids);
  // Only runs the service says are back count as restored.
  std::size_t restored = 0, agents = 0, terminals = 0;
  for (std::size_t i = 0; i < entries.size() && i < results.size(); ++i) {
    if (!done(results[i])) continue;
    ++restored;
    if (entries[i].run_kind == 1) {
      ++agents;
      undone_archives_.insert(entries[i].session_id);
      auto_recovered_.erase(entries[i].session_id);
    } else if (entries[i].run_kind == 2) {
      ++terminals;
    }
  }
  if (current_connection(generation)) load_archived(archived_.offset, cx);
  status_ = operations::undo_text(restored, agents, terminals, entries.size() - restored);
  cx.notify();
}

}  // namespace tarv::app
