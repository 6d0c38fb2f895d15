// Keeping the tree current: the directories shown are registered with the
// service under this panel's owner id, renewed every minute (the service
// drops a registration not renewed within five minutes), and every
// expanded directory is listed again when the service reports a change.

#include "files/files_view.hpp"
#include "shell/background.hpp"
#include "shell/forward.hpp"
#include "tarv/client/methods.hpp"

namespace tarv::app::files {

namespace {

struct WatchOp {
  std::string dir;
  bool add = false;
  bool was_watched = false;
};

struct WatchPass {
  std::string owner, root;
  std::shared_ptr<client::CoreClient> client;
  std::vector<std::string> wanted;
  std::shared_ptr<WatchShared> shared;
  ui::Executor* executor = nullptr;
};

// Unregister what is no longer wanted first, then register what is new,
// then (on a full pass) register again what this pass has not confirmed.
std::optional<WatchOp> choose(WatchShared& shared, const std::vector<std::string>& wanted,
                              const std::set<std::string>& confirmed, bool full) {
  std::lock_guard lock(shared.mutex);
  for (const auto& d : shared.watched)
    if (!std::ranges::binary_search(wanted, d)) return WatchOp{d, false, true};
  for (const auto& d : wanted)
    if (!shared.watched.contains(d)) {
      shared.watched.insert(d);
      return WatchOp{d, true, false};
    }
  if (full)
    for (const auto& d : wanted)
      if (!confirmed.contains(d)) return WatchOp{d, true, true};
  return std::nullopt;
}

bool retryable(const client::Error& error) {
  if (!error.rpc()) return false;
  auto refusal = protocol::Refusal::of(error.rpc()->message);
  return refusal && (refusal->kind() == protocol::RefusalKind::Busy ||
                     refusal->kind() == protocol::RefusalKind::Limit);
}

}  // namespace

void FilesView::wake_watch(bool full) {
  if (watch_tx_) (void)watch_tx_->send(full);
}

std::vector<std::string> FilesView::wanted_watches() const {
  if (!is_active_) return {};
  std::vector<std::string> out;
  for (const auto& d : expanded_) {
    if (out.size() >= max_expanded) break;
    out.push_back(d);
  }
  return out;
}

void FilesView::start_watch_owner(Cx& cx) {
  if (!watch_rx_) return;
  watch_task_ =
      cx.spawn([rx = std::move(*watch_rx_)](ui::WeakEntity<FilesView> self) mutable -> ui::Task<> {
        for (;;) {
          auto full = co_await rx.recv();
          if (!full) co_return;
          std::set<std::string> confirmed;
          std::uint32_t failures = 0;
          for (;;) {
            WatchPass pass;
            if (!self.update([&](FilesView& v, Cx& cx) {
                  pass = {v.owner_id_,        v.root_,         v.client_,
                          v.wanted_watches(), v.watch_shared_, &cx.executor()};
                }) ||
                !pass.client)
              co_return;
            auto op = choose(*pass.shared, pass.wanted, confirmed, *full);
            if (!op) break;
            auto rx_op = runtime::background(
                *pass.executor, [pass, dir = op->dir, add = op->add]() -> client::Result<bool> {
                  const protocol::FileWatch w{pass.owner, pass.root, dir};
                  if (!add) {
                    auto r = pass.client->call<client::FilesUnwatch>(w);
                    if (!r) return std::unexpected(r.error());
                    return true;
                  }
                  auto r = pass.client->call<client::FilesWatch>(w);
                  // The panel went while registering: take the registration back.
                  if (!pass.shared->alive) (void)pass.client->call<client::FilesUnwatch>(w);
                  if (!r) return std::unexpected(r.error());
                  return true;
                });
            std::optional<client::Result<bool>> outcome;
            if (rx_op) outcome = co_await rx_op->recv();
            if (!outcome) outcome = client::fail("目录观察任务未返回结果");
            if (*outcome) {
              failures = 0;
              std::lock_guard lock(pass.shared->mutex);
              if (op->add) {
                pass.shared->watched.insert(op->dir);
                confirmed.insert(op->dir);
              } else {
                pass.shared->watched.erase(op->dir);
              }
              continue;
            }
            if (retryable(outcome->error())) {
              if (op->add && !op->was_watched) {
                std::lock_guard lock(pass.shared->mutex);
                pass.shared->watched.erase(op->dir);
              }
              if (failures < 4) {
                co_await pass.executor->sleep(ui::Millis(100 << failures));
                ++failures;
                continue;
              }
            }
            const std::string text = outcome->error().render();
            self.update([&](FilesView& v, Cx& cx) {
              v.tree_notice("目录观察未确认，可明确刷新；草稿仍保留：" + text);
              cx.notify();
            });
            break;
          }
        }
      });
  watch_rx_.reset();
  renew_task_ = cx.spawn([](ui::WeakEntity<FilesView> self) -> ui::Task<> {
    for (;;) {
      ui::Executor* executor = nullptr;
      if (!self.update([&](FilesView&, Cx& cx) { executor = &cx.executor(); })) co_return;
      co_await executor->sleep(ui::Millis(60'000));
      bool open = false;
      if (!self.update([&](FilesView& v, Cx&) { open = v.watch_tx_.has_value(); }) || !open)
        co_return;
      self.update([](FilesView& v, Cx&) { v.wake_watch(true); });
    }
  });
}

void FilesView::start_changes(Cx& cx) {
  if (!client_) return;
  const auto generation = client_->generation();
  auto forwarded = runtime::forward(cx.executor(), client_->subscribe_methods({"files.changed"}));
  if (!forwarded) {
    tree_notice("目录更新订阅已中断；可明确刷新，草稿仍保留");
    return;
  }
  changes_task_ = cx.spawn([rx = std::move(*forwarded),
                            generation](ui::WeakEntity<FilesView> self) mutable -> ui::Task<> {
    for (;;) {
      auto note = co_await rx.recv();
      if (!note) {
        self.update([&](FilesView& v, Cx& cx) {
          if (v.client_ && v.client_->generation() == generation) {
            v.tree_notice("目录更新订阅已中断；可明确刷新，草稿仍保留");
            cx.notify();
          }
        });
        co_return;
      }
      const auto* params = note->find("params");
      if (!params) continue;
      auto change = json::from_value<protocol::FileChange>(*params);
      if (!change) continue;
      if (!self.update([&](FilesView& v, Cx& cx) {
            if (!v.is_active_ || !v.client_ || v.client_->generation() != generation ||
                v.client_->connection_state() != client::ConnectionState::Ready)
              return;
            if (change->cwd && *change->cwd != v.root_ && *change->cwd != v.workspace_) return;
            const auto dirs = v.expanded_;
            for (const auto& d : dirs) v.load_directory(d, cx);
            cx.notify();
          }))
        co_return;
    }
  });
}

}  // namespace tarv::app::files
