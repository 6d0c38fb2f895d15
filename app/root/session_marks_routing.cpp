// What the session marks and the folder pages (sidebar::SessionMarks) read
// and ask of the window: the synced list and the selected run's copy of
// its record, the archived page's rows, the client, the status line and
// the task list, the organize requests on the operation road, and the
// remind-later menu where the last menu opened.
#include "commands/organize_menu.hpp"
#include "navigation/selection.hpp"
#include "operations/requests.hpp"
#include "root/desktop.hpp"

namespace tarv::app {

const sidebar::SessionMarks<Desktop>::Host& Desktop::marks_host() {
  using Marks = sidebar::SessionMarks<Desktop>;
  static const Marks::Host host{
      .self = [](Desktop& d) -> Marks& { return d.marks_; },
      .sessions = [](Desktop& d) -> std::vector<protocol::Session>& {
        return d.connection_.data().sessions;
      },
      .changed = [](Desktop& d) { sync::changed(d.connection_.data()); },
      .synced = [](const Desktop& d) { return d.connection_.data().synced; },
      .launchers = [](const Desktop& d) -> std::span<const api::Launcher> {
        return d.connection_.data().launchers;
      },
      .record = [](const Desktop& d, const std::string& launch) -> const protocol::Session* {
        return d.selection_.launch() == launch
                   ? d.selected_session()
                   : selection::find_launch(d.connection_.data().sessions, launch);
      },
      .update_selected =
          [](Desktop& d, const std::function<void(protocol::Session&)>& f) {
            d.selection_.update_record(f);
          },
      .archived_rows = [](Desktop& d) -> std::vector<protocol::Session>& {
        return d.archived_sessions_.page().rows;
      },
      .client = [](Desktop& d) { return d.connection_.client(); },
      .status = [](Desktop& d) -> std::string& { return d.status_; },
      .tasks = [](Desktop& d) -> tasks::Tasks& { return d.tasks_; },
      .release_held_orders = [](Desktop& d) { d.column_.release_held_orders(); },
      .request =
          [](Desktop& d, std::vector<protocol::OrganizeParams> batch,
             operations::Replied<client::SessionOrganize, Desktop> then, ui::Context<Desktop>& cx) {
            // Organizing neither waits for nor blocks another operation.
            return operations::start_requests<client::SessionOrganize>(
                road(), d, std::move(batch), std::move(then), cx, operations::Lane::Free);
          },
      .clear_picks = [](Desktop& d, ui::Context<Desktop>& cx) { d.batches_.clear_picks(cx); },
      .remind_menu =
          [](Desktop& d, const std::string& launch, std::int64_t now, ui::Context<Desktop>& cx) {
            // Where the menu that offered "稍后提醒…" opened, or a fixed
            // spot when no menu has.
            const auto origin = d.menu_.read().last_origin().value_or(menus::Origin{{120, 120}});
            d.menus(cx).open(origin.at,
                             commands::remind_entries(organize::offered(now), now, launch),
                             origin.corner);
          },
      .next_reminder =
          [](Desktop& d, std::int64_t now) { return d.column_.list_summary(d).next_reminder(now); },
      .unloaded =
          [](const Desktop& d, std::string_view folder) {
            const auto& data = d.connection_.data();
            return folders::unloaded_count(data.folder_session_counts,
                                           sidebar_host().folder_index(d), folder);
          },
      .pages = {[](Desktop& d) -> sidebar::FolderPages& { return d.marks_.pages(); },
                [](Desktop& d) { return d.connection_.client(); },
                [](const Desktop& d, std::uint64_t generation) {
                  return d.connection_.current(generation);
                },
                [](Desktop& d) -> std::vector<protocol::Session>& {
                  return d.connection_.data().sessions;
                },
                [](Desktop& d) -> std::string& { return d.status_; },
                [](Desktop& d) -> tasks::Tasks& { return d.tasks_; },
                [](Desktop& d, const std::string& folder) {
                  d.column_.show_all_rows(folder);
                  // The page is the service's word, older than the turns read
                  // here meanwhile: those stay read on the rows just added too.
                  d.marks_.reapply(d);
                }}};
  return host;
}

}  // namespace tarv::app
