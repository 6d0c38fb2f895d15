#pragma once
// Archiving several sessions at once (the picked rows, or every ended
// session of a folder) and the offer to undo the last archive for ten
// seconds, as the window runs them. Each archive and un-archive is a
// request of its own with its own request id, so one failure never stops
// the others and nothing is sent twice; the receipt check offered after a
// batch asks about the first request whose outcome is not known. It owns
// the picked rows, the undo offer and its timer; the window lends a
// `Host`: the operation road, the synced list and run titles, what the
// panes and the archived page do after a batch, and whom to tell of an
// undone archive.

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "operations/archive_undo.hpp"
#include "operations/batch_archive.hpp"
#include "operations/operation_texts.hpp"
#include "operations/plan_check.hpp"
#include "operations/road.hpp"
#include "shell/background.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/operations.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::app::operations {

using ArchiveReplies = std::vector<client::Result<protocol::SessionUpdated>>;

// Done: the service said so. A refusal changed nothing; any other failure,
// or a state short of success, leaves the outcome to its receipt.
bool archive_done(const client::Result<protocol::SessionUpdated>& r);
bool archive_unconfirmed(const client::Result<protocol::SessionUpdated>& r);
// The replies of a batch whose background call ended without them: none
// of them is known.
ArchiveReplies lost_archive_replies(std::size_t n);

class ArchiveBatches {
 public:
  // One run of a batch and whether the service archived it.
  struct Archived {
    std::string launch;
    bool archived = false;
  };
  template <class W>
  struct Host {
    std::function<ArchiveBatches&(W&)> self;
    Road<W> road;
    std::function<const std::vector<protocol::Session>&(const W&)> sessions;
    std::function<std::string(const W&, const protocol::Session&)> title;
    // The panes let go of a batch's archived runs; the text for a batch
    // that archived none.
    std::function<std::string(W&, const std::vector<Archived>&, ui::Context<W>&)> finished;
    // The archived page: whether it shows, and read again behind the status.
    std::function<bool(const W&)> page_shown;
    std::function<void(W&, ui::Context<W>&)> reload_page;
    // An archive of this session was undone.
    std::function<void(W&, const std::string& session_id)> undone;
  };

  // The picks after a click on a row of `visible` with `modifiers`.
  template <class W>
  void pick(const std::vector<std::string>& visible, const std::optional<std::string>& selected,
            const std::string& clicked, unsigned modifiers, ui::Context<W>& cx);
  template <class W>
  void clear_picks(ui::Context<W>& cx);
  template <class W>
  void archive_many(const std::vector<std::string>& launches, W& w, const Host<W>& host,
                    ui::Context<W>& cx);
  // Every ended session of `folder` (of every folder without one).
  template <class W>
  void archive_ended(std::optional<std::string> folder, W& w, const Host<W>& host,
                     ui::Context<W>& cx);
  template <class W>
  void offer_undo(std::vector<UndoTarget> entries, std::string text, W& w, const Host<W>& host,
                  ui::Context<W>& cx);
  // An undo offer whose sessions came back to the list meanwhile is over:
  // archived again later, they would belong to another archive.
  template <class W>
  void forget_returned_undo(W& w, const Host<W>& host);
  // The offer withdrawn (its close button).
  void drop_undo() {
    undo_.reset();
    undo_timer_.cancel();
  }
  template <class W>
  void undo(W& w, const Host<W>& host, ui::Context<W>& cx);

  const Picks& picks() const { return picks_; }
  const std::optional<ArchiveUndo>& undo_offer() const { return undo_; }

 private:
  template <class W>
  void planned(const ClosePlans& plans, const std::vector<protocol::Session>& picked,
               std::uint64_t generation, W& w, const Host<W>& host, ui::Context<W>& cx);
  template <class W>
  void start(BatchPlan plan, std::uint64_t generation, W& w, const Host<W>& host,
             ui::Context<W>& cx);
  template <class W>
  void archived(const BatchPlan& plan, const ArchiveReplies& results,
                const std::vector<std::string>& request_ids, W& w, const Host<W>& host,
                ui::Context<W>& cx);
  template <class W>
  void ended(client::Result<protocol::ArchiveEndedResult> result, std::uint64_t generation, W& w,
             const Host<W>& host, ui::Context<W>& cx);
  template <class W>
  void undone(const std::vector<UndoTarget>& entries, const ArchiveReplies& results,
              const std::vector<std::string>& request_ids, std::uint64_t generation, W& w,
              const Host<W>& host, ui::Context<W>& cx);
  // Each request of a batch has its own id; the receipt check offered
  // afterwards asks about the first one whose outcome is not known.
  static void note_receipts(OperationPipeline& pipeline, const ArchiveReplies& results,
                            const std::vector<std::string>& request_ids);

  Picks picks_;
  std::optional<ArchiveUndo> undo_;
  ui::Timer undo_timer_;
};

// The hosts are the window's static tables: the tasks below keep a pointer
// to them, never a copy.

template <class W>
void ArchiveBatches::pick(const std::vector<std::string>& visible,
                          const std::optional<std::string>& selected, const std::string& clicked,
                          unsigned modifiers, ui::Context<W>& cx) {
  operations::pick(visible, picks_, selected, clicked, modifiers);
  cx.notify();
}

template <class W>
void ArchiveBatches::clear_picks(ui::Context<W>& cx) {
  if (picks_.launches.empty() && !picks_.anchor) return;
  picks_ = {};
  cx.notify();
}

template <class W>
void ArchiveBatches::archive_many(const std::vector<std::string>& launches, W& w,
                                  const Host<W>& host, ui::Context<W>& cx) {
  if (!host.road.ready(w, cx)) return;
  const auto& sessions = host.sessions(w);
  std::vector<protocol::Session> picked;
  for (const auto& launch : launches)
    if (auto it = std::ranges::find(sessions, launch, &protocol::Session::launch_id);
        it != sessions.end() && !it->details.archived)
      picked.push_back(*it);
  if (picked.empty()) {
    host.road.status(w) = "请先选择要归档的会话。";
    cx.notify();
    return;
  }
  // Every picked session gets its own answer; one failure stops nothing.
  auto progress = fmt::format("正在核对 {} 个会话的归档条件…", picked.size());
  const auto* h = &host;
  check_close_plans<W>(
      std::move(picked), false, std::move(progress),
      [h](W& w, const ClosePlans& plans, const std::vector<protocol::Session>& picked,
          std::uint64_t generation,
          ui::Context<W>& cx) { h->self(w).planned(plans, picked, generation, w, *h, cx); },
      w, host.road, cx);
}

template <class W>
void ArchiveBatches::planned(const ClosePlans& plans, const std::vector<protocol::Session>& picked,
                             std::uint64_t generation, W& w, const Host<W>& host,
                             ui::Context<W>& cx) {
  host.road.pipeline(w).arrived();
  cx.notify();
  auto& status = host.road.status(w);
  if (!host.road.current(w, generation)) {
    status = "连接已经变化，本次没有归档；请重新选择。";
    return;
  }
  std::vector<std::string> titles;
  for (const auto& s : picked) titles.push_back(host.title(w, s));
  auto plan = batch_plan(picked, titles, plans);
  if (plan.ready.empty()) {
    status = blocked_text(plan.blocked);
    return;
  }
  status.clear();
  auto body = batch_confirmation(plan);
  if (!body) {
    start(std::move(plan), generation, w, host, cx);
    return;
  }
  auto self = cx.weak_entity();
  const auto* h = &host;
  const ui::Prompt prompt{ui::PromptLevel::Warning,
                          fmt::format("停止并归档 {} 个会话？", plan.ready.size()),
                          std::move(*body),
                          {"取消", "停止并归档"}};
  cx.app().dialogs().prompt(prompt, [self, plan, generation, h](std::optional<std::size_t> answer) {
    if (answer != 1u) return;
    self.update([&](W& w, ui::Context<W>& cx) { h->self(w).start(plan, generation, w, *h, cx); });
  });
}

template <class W>
void ArchiveBatches::start(BatchPlan plan, std::uint64_t generation, W& w, const Host<W>& host,
                           ui::Context<W>& cx) {
  if (!host.road.current(w, generation)) return;
  auto client = host.road.client(w);
  auto ticket = host.road.pipeline(w).start(plan.ready.size());
  const auto ids = ticket.request_ids;
  auto rx = runtime::background(cx.executor(), [client, ready = plan.ready, ids] {
    ArchiveReplies results;
    for (std::size_t i = 0; i < ready.size(); ++i)
      results.push_back(
          api::operation_request<client::SessionArchive>(*client, ready[i].params, ids[i]));
    return results;
  });
  if (!rx) {
    ticket.guard.release();
    archived(plan, lost_archive_replies(plan.ready.size()), ids, w, host, cx);
    return;
  }
  auto guard = std::move(ticket.guard);
  host.road.status(w) = fmt::format("正在归档 {} 个会话…", plan.ready.size());
  const auto* h = &host;
  host.road.tasks(w).push_on(
      cx.executor(), cx.spawn([rx = std::move(*rx), guard = std::move(guard), plan, ids,
                               h](ui::WeakEntity<W> self) mutable -> ui::Task<> {
        auto results = co_await rx.recv();
        guard.release();
        if (!results) results = lost_archive_replies(plan.ready.size());
        self.update(
            [&](W& w, ui::Context<W>& cx) { h->self(w).archived(plan, *results, ids, w, *h, cx); });
      }));
  cx.notify();
}

template <class W>
void ArchiveBatches::archived(const BatchPlan& plan, const ArchiveReplies& results,
                              const std::vector<std::string>& request_ids, W& w,
                              const Host<W>& host, ui::Context<W>& cx) {
  auto& pipeline = host.road.pipeline(w);
  pipeline.arrived();
  note_receipts(pipeline, results, request_ids);
  std::vector<Archived> replies;
  std::vector<UndoTarget> entries;
  for (std::size_t i = 0; i < plan.ready.size(); ++i) {
    const auto& item = plan.ready[i];
    const bool done = i < results.size() && archive_done(results[i]);
    replies.push_back({item.launch_id, done});
    if (done) entries.push_back({item.session_id, item.run_kind});
  }
  auto message = host.finished(w, replies, cx);
  picks_ = {};
  host.reload_page(w, cx);
  if (entries.empty()) {
    host.road.status(w) = std::move(message);
  } else {
    const auto left = replies.size() - entries.size() + plan.blocked.size();
    auto text = batch_result_text(entries.size(), left);
    offer_undo(std::move(entries), std::move(text), w, host, cx);
  }
  cx.notify();
}

template <class W>
void ArchiveBatches::archive_ended(std::optional<std::string> folder, W& w, const Host<W>& host,
                                   ui::Context<W>& cx) {
  auto client = host.road.client(w);
  if (!host.road.ready(w, cx) || !client) return;
  const auto generation = client->generation();
  auto ticket = host.road.pipeline(w).start();
  const auto request_id = ticket.request_id();
  const protocol::ArchiveEndedParams params{std::move(folder)};
  auto rx = runtime::background(cx.executor(), [client, params, request_id] {
    return api::operation_request<client::SessionArchiveEnded>(*client, params, request_id);
  });
  if (!rx) {
    ticket.guard.release();
    ended(client::fail(rx.error()), generation, w, host, cx);
    return;
  }
  auto guard = std::move(ticket.guard);
  host.road.status(w) = "正在归档已结束会话…";
  const auto* h = &host;
  host.road.tasks(w).push_on(cx.executor(),
                             cx.spawn([rx = std::move(*rx), guard = std::move(guard), generation,
                                       h](ui::WeakEntity<W> self) mutable -> ui::Task<> {
                               auto result = co_await rx.recv();
                               guard.release();
                               if (!result) result = client::fail("后台结果通道已关闭");
                               self.update([&](W& w, ui::Context<W>& cx) {
                                 h->self(w).ended(std::move(*result), generation, w, *h, cx);
                               });
                             }));
  cx.notify();
}

template <class W>
void ArchiveBatches::ended(client::Result<protocol::ArchiveEndedResult> result,
                           std::uint64_t generation, W& w, const Host<W>& host,
                           ui::Context<W>& cx) {
  auto& pipeline = host.road.pipeline(w);
  pipeline.arrived();
  cx.notify();
  if (!host.road.current(w, generation)) {
    pipeline.settle(true);
    return;
  }
  if (!result) {
    pipeline.settle(!commands::is_refusal(result.error()));
    host.road.status(w) = commands::operation_error_message(result.error());
    return;
  }
  pipeline.settle(false);
  const auto& ids = result->archived_session_ids;
  if (ids.empty()) {
    host.road.succeed(w, "没有需要归档的已结束会话。");
    return;
  }
  if (host.page_shown(w)) host.reload_page(w, cx);
  std::vector<UndoTarget> entries;
  for (const auto& id : ids) entries.push_back({id, 0});
  offer_undo(std::move(entries), fmt::format("已归档 {} 个已结束会话", ids.size()), w, host, cx);
}

template <class W>
void ArchiveBatches::offer_undo(std::vector<UndoTarget> entries, std::string text, W& w,
                                const Host<W>& host, ui::Context<W>& cx) {
  host.road.status(w) = text;
  undo_ = ArchiveUndo{std::move(entries), text};
  auto self = cx.weak_entity();
  const auto* h = &host;
  undo_timer_ = ui::Timer(cx.app().executor(), ui::Millis(undo_window_ms), [self, text, h] {
    self.update([&](W& w, ui::Context<W>& cx) {
      auto& undo = h->self(w).undo_;
      if (!undo_expires(undo, text)) return;
      undo.reset();
      if (auto& status = h->road.status(w); status == text) status.clear();
      cx.notify();
    });
  });
  cx.notify();
}

template <class W>
void ArchiveBatches::forget_returned_undo(W& w, const Host<W>& host) {
  auto& undo = undo_;
  if (!undo) return;
  const auto& sessions = host.sessions(w);
  const bool listed = std::any_of(sessions.begin(), sessions.end(), [&](const auto& s) {
    return !s.details.archived &&
           std::any_of(undo->entries.begin(), undo->entries.end(),
                       [&](const auto& e) { return e.session_id == s.session_id; });
  });
  if (!undo->left_list) {
    undo->left_list = !listed;
    return;
  }
  if (!listed) return;
  drop_undo();
}

template <class W>
void ArchiveBatches::undo(W& w, const Host<W>& host, ui::Context<W>& cx) {
  auto& held = undo_;
  if (!held) return;
  // Refused while another operation runs: the offer stays for a second try.
  auto client = host.road.client(w);
  if (!host.road.ready(w, cx) || !client) return;
  auto offer = std::exchange(held, std::nullopt);
  undo_timer_.cancel();
  // Only the exact sessions of that archive, and only while none of them
  // is back in the list by another way.
  std::vector<std::string> listed;
  for (const auto& s : host.sessions(w))
    if (!s.details.archived) listed.push_back(s.session_id);
  if (!undo_applies(*offer, listed)) {
    host.road.warn(w, "归档记录已经变化，本次未撤销；可以在“已归档”中逐个恢复。");
    cx.notify();
    return;
  }
  const auto generation = client->generation();
  auto ticket = host.road.pipeline(w).start(offer->entries.size());
  const auto ids = ticket.request_ids;
  auto rx = runtime::background(cx.executor(), [client, entries = offer->entries, ids] {
    ArchiveReplies results;
    for (std::size_t i = 0; i < entries.size(); ++i)
      results.push_back(api::operation_request<client::SessionUnarchive>(
          *client, protocol::SessionRef{entries[i].session_id}, ids[i]));
    return results;
  });
  if (!rx) {
    ticket.guard.release();
    undone(offer->entries, lost_archive_replies(offer->entries.size()), ids, generation, w, host,
           cx);
    return;
  }
  auto guard = std::move(ticket.guard);
  host.road.status(w) = "正在撤销归档…";
  const auto* h = &host;
  host.road.tasks(w).push_on(
      cx.executor(),
      cx.spawn([rx = std::move(*rx), guard = std::move(guard), entries = offer->entries, ids,
                generation, h](ui::WeakEntity<W> self) mutable -> ui::Task<> {
        auto results = co_await rx.recv();
        guard.release();
        if (!results) results = lost_archive_replies(entries.size());
        self.update([&](W& w, ui::Context<W>& cx) {
          h->self(w).undone(entries, *results, ids, generation, w, *h, cx);
        });
      }));
  cx.notify();
}

template <class W>
void ArchiveBatches::undone(const std::vector<UndoTarget>& entries, const ArchiveReplies& results,
                            const std::vector<std::string>& request_ids, std::uint64_t generation,
                            W& w, const Host<W>& host, ui::Context<W>& cx) {
  auto& pipeline = host.road.pipeline(w);
  pipeline.arrived();
  note_receipts(pipeline, results, request_ids);
  // Only runs the service says are back count as restored.
  std::size_t restored = 0, agents = 0, terminals = 0;
  for (std::size_t i = 0; i < entries.size() && i < results.size(); ++i) {
    if (!archive_done(results[i])) continue;
    ++restored;
    if (entries[i].run_kind == 1) {
      ++agents;
      host.undone(w, entries[i].session_id);
    } else if (entries[i].run_kind == 2) {
      ++terminals;
    }
  }
  if (host.road.current(w, generation)) host.reload_page(w, cx);
  host.road.status(w) = undo_text(restored, agents, terminals, entries.size() - restored);
  cx.notify();
}

}  // namespace tarv::app::operations
