#pragma once
// Whether the service may read the window's folder now: asked when the
// window comes back while its status says the folder was refused (the user
// may have granted access meanwhile). Only an answer of the same
// connection that says "granted" counts; a probe that cannot start or
// fails changes nothing, and the next activation asks again.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shell/background.hpp"
#include "shell/tasks.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::app::access {

struct FolderAccess {
  template <class W>
  struct Host {
    std::function<std::shared_ptr<client::CoreClient>(W&)> client;
    std::function<tasks::Tasks&(W&)> tasks;
    // Whether `generation` is still the connection taken up as ready.
    std::function<bool(W&, std::uint64_t)> current;
    std::function<void(W&, ui::Context<W>&)> granted;
  };

  // Asks about `cwd` on a ready connection; the host is the window's static
  // table, which the waiting task keeps a pointer to.
  template <class W>
  static void recheck(std::string cwd, const Host<W>& host, W& w, ui::Context<W>& cx);
};

template <class W>
void FolderAccess::recheck(std::string cwd, const Host<W>& host, W& w, ui::Context<W>& cx) {
  auto client = host.client(w);
  if (!client || client->connection_state() != client::ConnectionState::Ready) return;
  if (cwd.find_first_not_of(" \t\r\n") == std::string::npos) return;
  const auto generation = client->generation();
  protocol::SystemPermissionsParams params;
  params.cwd = std::move(cwd);
  auto rx = runtime::background(cx.executor(), [client, params = std::move(params)] {
    return client->template call<client::SystemPermissions>(params);
  });
  if (!rx) return;
  const auto* h = &host;
  host.tasks(w).push_on(cx.executor(), cx.spawn([rx = std::move(*rx), generation,
                                                 h](ui::WeakEntity<W> self) mutable -> ui::Task<> {
    auto result = co_await rx.recv();
    self.update([&](W& w, ui::Context<W>& cx) {
      if (!h->current(w, generation)) return;
      if (!result || !*result || (**result).cwd_access != "granted") return;
      h->granted(w, cx);
    });
  }));
}

}  // namespace tarv::app::access
