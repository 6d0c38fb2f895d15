#pragma once
// The folders' older sessions being paged in: where each folder's next
// page starts and which folders have a page on its way (one request per
// folder at a time). A snapshot starts the paging over, so both go with
// every one. The window hands a `Host`: where this value lives, the client
// and its generation, the synced list, the status line and the window's
// tasks, and what follows rows a page added.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/background.hpp"
#include "shell/tasks.hpp"
#include "sidebar/folder_paging.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::app::sidebar {

class FolderPages {
 public:
  template <class W>
  struct Host {
    std::function<FolderPages&(W&)> self;
    std::function<std::shared_ptr<client::CoreClient>(W&)> client;
    std::function<bool(const W&, std::uint64_t generation)> current;
    std::function<std::vector<protocol::Session>&(W&)> sessions;
    std::function<std::string&(W&)> status;
    std::function<tasks::Tasks&(W&)> tasks;
    // A page added rows to the folder's group.
    std::function<void(W&, const std::string& folder)> merged;
  };

  bool loading(const std::string& folder) const { return loading_.contains(folder); }
  void clear() {
    cursors_.clear();
    loading_.clear();
  }

  // Asks for `folder`'s next page unless one is already on its way.
  template <class W>
  void load(const std::string& folder, W& w, const Host<W>& host, ui::Context<W>& cx);

 private:
  template <class W>
  void arrived(const std::string& folder, client::Result<protocol::FolderSessionsPage> result, W& w,
               const Host<W>& host, ui::Context<W>& cx);

  std::map<std::string, folders::Cursor> cursors_;
  std::set<std::string> loading_;
};

template <class W>
void FolderPages::load(const std::string& folder, W& w, const Host<W>& host, ui::Context<W>& cx) {
  auto client = host.client(w);
  if (!client) return;
  if (!loading_.insert(folder).second) return;  // a page is already on its way
  const auto generation = client->generation();
  std::optional<folders::Cursor> cursor;
  if (auto it = cursors_.find(folder); it != cursors_.end()) cursor = it->second;
  auto params = folders::page_request(folder, cursor, host.sessions(w));
  auto rx = runtime::background(cx.executor(), [client, params = std::move(params)] {
    return client->template call<client::SessionFolderList>(params);
  });
  if (!rx) {
    loading_.erase(folder);
    host.status(w) = folders::failure_text(rx.error());
    cx.notify();
    return;
  }
  host.tasks(w).push_on(cx.executor(), cx.spawn([rx = std::move(*rx), folder, generation, host](
                                                    ui::WeakEntity<W> weak) mutable -> ui::Task<> {
    auto result = co_await rx.recv();
    weak.update([&](W& w, ui::Context<W>& cx) {
      if (!host.current(w, generation)) return;
      host.self(w).arrived(
          folder, result ? std::move(*result) : client::fail(std::string("加载任务已结束")), w,
          host, cx);
    });
  }));
  cx.notify();
}

template <class W>
void FolderPages::arrived(const std::string& folder,
                          client::Result<protocol::FolderSessionsPage> result, W& w,
                          const Host<W>& host, ui::Context<W>& cx) {
  loading_.erase(folder);
  if (!result) {
    host.status(w) = folders::failure_text(result.error().message());
    cx.notify();
    return;
  }
  const auto& page = *result;
  if (folders::merge_page(host.sessions(w), page) > 0) host.merged(w, folder);
  if (auto next = folders::next_cursor(page))
    cursors_.insert_or_assign(folder, *next);
  else
    cursors_.erase(folder);
  cx.notify();
}

}  // namespace tarv::app::sidebar
