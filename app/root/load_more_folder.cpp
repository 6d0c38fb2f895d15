// The window's side of paging in a folder's older sessions: where the
// pages live in `Desktop`, and what a page that added rows takes (the group
// opened, the turns read here marked on the new rows).

#include "root/desktop.hpp"

namespace tarv::app {

std::uint64_t Desktop::folder_unloaded_count(std::string_view folder) const {
  const auto& data = connection_.data();
  return folders::unloaded_count(data.folder_session_counts,
                                 column_.folders.of(data.sessions, data.changes), folder);
}

void Desktop::load_more_folder(const std::string& folder, ui::Context<Desktop>& cx) {
  static const sidebar::FolderPages::Host<Desktop> host{
      [](Desktop& d) -> sidebar::FolderPages& { return d.folder_pages_; },
      [](Desktop& d) { return d.connection_.client(); },
      [](const Desktop& d, std::uint64_t generation) { return d.connection_.current(generation); },
      [](Desktop& d) -> std::vector<protocol::Session>& { return d.connection_.data().sessions; },
      [](Desktop& d) -> std::string& { return d.status_; },
      [](Desktop& d) -> tasks::Tasks& { return d.tasks_; },
      [](Desktop& d, const std::string& folder) {
        d.sidebar_.expanded_groups.insert(folder);
        // The page is the service's word, older than the turns read here
        // meanwhile: those stay read on the rows just added too.
        d.reapply_read_marks();
      }};
  folder_pages_.load(folder, *this, host, cx);
}

}  // namespace tarv::app
