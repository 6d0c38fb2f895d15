// Loading a folder's older sessions page by page from the service.

#include "root/desktop.hpp"
#include "shell/background.hpp"
#include "tarv/client/methods.hpp"

namespace tarv::app {

std::uint64_t Desktop::folder_unloaded_count(std::string_view folder) const {
  return folders::unloaded_count(connection_.data().folder_session_counts,
                                 connection_.data().sessions, folder);
}

void Desktop::load_more_folder(const std::string& folder, ui::Context<Desktop>& cx) {
  if (!connection_.client()) return;
  if (!folders_loading_.insert(folder).second) return;  // a page is already on its way
  const auto generation = connection_.client()->generation();
  std::optional<folders::Cursor> cursor;
  if (auto it = folder_pages_.find(folder); it != folder_pages_.end()) cursor = it->second;
  auto params = folders::page_request(folder, cursor, connection_.data().sessions);
  auto rx = runtime::background(cx.executor(),
                                [client = connection_.client(), params = std::move(params)] {
                                  return client->call<client::SessionFolderList>(params);
                                });
  if (!rx) {
    folders_loading_.erase(folder);
    status_ = folders::failure_text(rx.error());
    cx.notify();
    return;
  }
  tasks_.push_on(cx.executor(), cx.spawn([rx = std::move(*rx), folder, generation](
                                             ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
    auto result = co_await rx.recv();
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      if (!d.current_connection(generation)) return;
      d.folders_loading_.erase(folder);
      if (!result || !*result) {
        d.status_ = folders::failure_text(result ? (*result).error().message()
                                                 : std::string("加载任务已结束"));
        cx.notify();
        return;
      }
      const auto& page = **result;
      if (folders::merge_page(d.connection_.data().sessions, page) > 0) {
        d.sidebar_.expanded_groups.insert(folder);
        // The page is the service's word, older than the turns read here
        // meanwhile: those stay read on the rows just added too.
        d.reapply_read_marks();
      }
      if (auto next = folders::next_cursor(page))
        d.folder_pages_.insert_or_assign(folder, *next);
      else
        d.folder_pages_.erase(folder);
      cx.notify();
    });
  }));
  cx.notify();
}

}  // namespace tarv::app
