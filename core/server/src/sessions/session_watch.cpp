#include "sessions/session_watch.hpp"

#include <limits>
#include <map>
#include <set>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>

#include "rpc/out.hpp"
#include "service/core.hpp"
#include "tarv/json/json.hpp"
#include "tarv/protocol/rpc_envelope.hpp"
#include "worker/blocking.hpp"

namespace tarv::server {

namespace asio = boost::asio;

Coalesced coalesce_session_changes(std::uint64_t last_revision, bool lagged,
                                   std::vector<repository::Change> pending) {
  if (lagged) return FullSnapshotNeeded{};
  std::erase_if(pending, [&](const auto& c) { return c.revision <= last_revision; });
  if (pending.empty()) return NothingToSend{};
  std::map<std::string, protocol::Session> upsert;
  std::set<std::string> removed;
  std::optional<std::vector<protocol::Workspace>> workspaces;
  std::optional<protocol::FolderSessionCounts> counts;
  std::uint64_t running = last_revision;
  for (auto& change : pending) {
    if (!change.delta || change.delta->base_revision != running) return FullSnapshotNeeded{};
    for (auto& s : change.delta->upsert) {
      removed.erase(s.session_id);
      std::string id = s.session_id;
      upsert.insert_or_assign(std::move(id), std::move(s));
    }
    for (auto& id : change.delta->remove) {
      upsert.erase(id);
      removed.insert(id);
    }
    if (change.delta->workspaces) workspaces = std::move(change.delta->workspaces);
    if (change.delta->folder_session_counts)
      counts = std::move(change.delta->folder_session_counts);
    running = change.revision;
  }
  protocol::SessionDelta delta;
  delta.base_revision = last_revision;
  delta.revision = running;
  for (auto& [id, s] : upsert) delta.upsert.push_back(std::move(s));
  delta.remove.assign(removed.begin(), removed.end());
  delta.workspaces = std::move(workspaces);
  delta.folder_session_counts = std::move(counts);
  return delta;
}

SessionWatch::SessionWatch(std::shared_ptr<Core> core, std::shared_ptr<Out> out,
                           repository::ChangeReceiver receiver, std::uint64_t revision, bool phone)
    : core_(std::move(core)),
      out_(std::move(out)),
      receiver_(std::move(receiver)),
      last_revision_(revision),
      phone_(phone),
      seen_theme_(core_->theme_version()),
      wake_(core_->executor) {}

SessionWatch::~SessionWatch() {
  if (theme_watch_) core_->unwatch_theme(theme_watch_);
}

void SessionWatch::start() {
  std::weak_ptr<SessionWatch> weak = weak_from_this();
  auto ex = core_->executor;
  // The store sends from its own threads; the wake-up is posted to the worker.
  auto notify = [weak, ex] {
    asio::post(ex, [weak] {
      if (auto self = weak.lock()) self->wake_.notify();
    });
  };
  receiver_.set_notifier(notify);
  if (phone_) theme_watch_ = core_->watch_theme(notify);
  asio::co_spawn(ex, run(), asio::detached);
}

void SessionWatch::abort() {
  aborted_ = true;
  wake_.notify();
}

bool SessionWatch::send(protocol::SessionUpdate update) {
  return out_->json(protocol::notification_text("session.changed", json::to_value(update)))
      .has_value();
}

bool SessionWatch::send_revision(std::uint64_t revision) {
  last_revision_ = revision;
  json::Object params;
  params.set("revision", json::Value(revision));
  return out_->json(protocol::notification_text("session.changed", json::Value(std::move(params))))
      .has_value();
}

asio::awaitable<void> SessionWatch::run() {
  auto self = shared_from_this();
  for (;;) {
    std::vector<repository::Change> pending;
    bool lagged = false;
    for (;;) {
      if (aborted_ || out_->closed()) co_return;
      while (auto received = receiver_.try_receive()) {
        if (auto* change = std::get_if<repository::Change>(&*received))
          pending.push_back(std::move(*change));
        else
          lagged = true;
      }
      if (!pending.empty() || lagged) break;
      if (phone_ && core_->theme_version() != seen_theme_) break;
      co_await wake_.wait();
    }
    if (phone_) {
      const std::uint64_t theme = core_->theme_version();
      const bool theme_changed = theme != seen_theme_;
      seen_theme_ = theme;
      std::uint64_t candidate = last_revision_;
      for (const auto& c : pending) candidate = std::max(candidate, c.revision);
      if (lagged && pending.empty())
        candidate = last_revision_ == std::numeric_limits<std::uint64_t>::max()
                        ? last_revision_
                        : last_revision_ + 1;
      if (lagged || candidate > last_revision_) {
        if (!send_revision(std::max(candidate, last_revision_))) co_return;
      } else if (theme_changed && !send_revision(last_revision_)) {
        co_return;
      }
      continue;
    }
    auto merged = coalesce_session_changes(last_revision_, lagged, std::move(pending));
    if (std::holds_alternative<NothingToSend>(merged)) continue;
    if (auto* delta = std::get_if<protocol::SessionDelta>(&merged)) {
      last_revision_ = delta->revision;
      if (!send(protocol::SessionUpdate{std::move(*delta)})) co_return;
      continue;
    }
    auto repo = core_->repository;
    auto read = [repo] { return repo->snapshot(); };
    auto snapshot = co_await run_blocking(core_->blocking, read);
    if (aborted_) co_return;
    if (!snapshot || !*snapshot) {
      // The client watches again on a new connection.
      out_->set_closed();
      co_return;
    }
    last_revision_ = (*snapshot)->revision;
    if (!send(protocol::SessionUpdate{std::move(**snapshot)})) co_return;
  }
}

}  // namespace tarv::server
