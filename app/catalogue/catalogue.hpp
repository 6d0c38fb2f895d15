#pragma once
// The catalogue the service keeps for the window: which launchers exist
// and whether each is installed here, the projects in their order, and
// the preferences record with its revision. One load reads all three, one
// after another; the first failure ends it. A load's answer applies only
// on the connection generation it was asked on, and a newer load drops an
// older one still in flight. Once a session snapshot has brought its own
// launcher and project lists, a load refreshes only what the snapshot does
// not know (the machine's state of each launcher).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/background.hpp"
#include "sync/session_sync.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/protocol/launcher.hpp"
#include "tarv/protocol/settings.hpp"
#include "tarv/protocol/workspace.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/executor.hpp"

namespace tarv::app::catalogue {

// What one load read.
struct Loaded {
  protocol::LauncherListResult launchers;
  std::vector<protocol::Workspace> workspaces;
  protocol::SettingsResult settings;
  // The load puts back the service's project order after a reorder the
  // service refused: the window had already shown the dropped order, and
  // no snapshot or delta will bring the old one back.
  bool restores_project_order = false;
};

// Why a reload is made.
enum class Reload { Refresh, RestoreProjectOrder };

// "launcher.list", "workspace.list" and "settings.get", in that order.
client::Result<Loaded> fetch(client::CoreClient& client);

// Takes a load's lists into the synced data: before any snapshot they
// replace what is there (the projects by `position`, equal positions in
// the reply's order); after one, the lists stay and each known launcher
// takes the machine's state from the reply, and only a load that restores
// the project order replaces the projects.
void take(sync::SessionData& data, const Loaded& loaded);

// "项目与设置同步失败：{}" with the error and its causes.
std::string failure_text(const client::Error& error);

class Catalogue {
 public:
  // What a reload takes from the window: the client, whether a
  // generation is still the one replies apply to, the status line a
  // failure goes to, and what taking a load's lists and preferences does.
  template <class W>
  struct Host {
    std::function<Catalogue&(W&)> self;
    std::function<std::shared_ptr<client::CoreClient>(W&)> client;
    std::function<bool(const W&, std::uint64_t generation)> current;
    std::function<std::string&(W&)> status;
    std::function<void(W&, std::uint64_t generation, const Loaded&, ui::Context<W>&)> take;
  };

  // The launchers, projects and preferences read again on the current
  // connection; a failure goes to the status line. The host is the
  // window's static table: the task keeps a pointer to it.
  template <class W>
  void reload(const Host<W>& host, W& w, ui::Context<W>& cx, Reload why = Reload::Refresh);

  // A reload for what changed after the load in flight, if any, began
  // (that load may have read the service before the change): asked now
  // when none is in flight, else once that one lands.
  template <class W>
  void reload_after(const Host<W>& host, W& w, ui::Context<W>& cx);

  template <class W>
  using Arrived =
      std::function<void(W&, std::uint64_t generation, client::Result<Loaded>, ui::Context<W>&)>;

  // Starts a load on the client's current generation, dropping the one in
  // flight; `arrived` hears its answer with that generation.
  template <class W>
  void load(ui::Context<W>& cx, std::shared_ptr<client::CoreClient> client, Arrived<W> arrived);

 private:
  ui::Task<> task_;
  // A reload was asked to put back the project order and no reload has
  // landed since.
  bool restore_pending_ = false;
  // `reload_after` was asked while a load was in flight.
  bool again_pending_ = false;
};

template <class W>
void Catalogue::load(ui::Context<W>& cx, std::shared_ptr<client::CoreClient> client,
                     Arrived<W> arrived) {
  if (!client) return;
  const auto generation = client->generation();
  auto rx = runtime::background(cx.executor(), [client] { return fetch(*client); });
  if (!rx) {
    task_.reset();
    return;
  }
  task_ = cx.spawn([rx = std::move(*rx), generation,
                    arrived = std::move(arrived)](ui::WeakEntity<W> self) mutable -> ui::Task<> {
    auto result = co_await rx.recv();
    if (!result) result = client::fail("catalog_response_channel_closed");
    self.update([&](W& w, ui::Context<W>& cx) { arrived(w, generation, std::move(*result), cx); });
  });
}

template <class W>
void Catalogue::reload(const Host<W>& host, W& w, ui::Context<W>& cx, Reload why) {
  const auto* h = &host;
  if (why == Reload::RestoreProjectOrder) restore_pending_ = true;
  load<W>(cx, host.client(w),
          [h](W& w, std::uint64_t generation, client::Result<Loaded> result, ui::Context<W>& cx) {
            if (!h->current(w, generation)) return;
            if (!result) {
              h->status(w) = failure_text(result.error());
              cx.notify();
              return;
            }
            // A newer load drops the one in flight: the restore asked of that
            // one is carried by whichever load lands.
            result->restores_project_order = std::exchange(h->self(w).restore_pending_, false);
            h->take(w, generation, *result, cx);
            cx.notify();
            // Asked from outside this load's task, which is still running.
            if (std::exchange(h->self(w).again_pending_, false))
              cx.app().defer([h, weak = cx.weak_entity()] {
                weak.update([&](W& w, ui::Context<W>& cx) { h->self(w).reload(*h, w, cx); });
              });
          });
}

template <class W>
void Catalogue::reload_after(const Host<W>& host, W& w, ui::Context<W>& cx) {
  if (task_.valid() && !task_.done()) {
    again_pending_ = true;
    return;
  }
  reload(host, w, cx);
}

}  // namespace tarv::app::catalogue
