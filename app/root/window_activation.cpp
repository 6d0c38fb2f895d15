// What the window refreshes when it becomes active again: the user may have
// installed or signed in to an agent program, or fixed a folder's
// permissions meanwhile (activation::on_activation says which of the
// refreshes are due). The empty workspace's readiness is checked again,
// and a status that asks for folder access has the folder checked again
// (access::FolderAccess) and is cleared once access is granted; a files
// panel refused the folder reads it again, and once access is granted the
// changes panel too.

#include "files/folder_refresh.hpp"
#include "root/desktop.hpp"
#include "shell/activation_refresh.hpp"
#include "shell/folder_access.hpp"
#include "tarv/client/refusal_messages.hpp"

namespace tarv::app {
namespace {

bool asks_for_access(const std::string& status) {
  return status == refusals::message(protocol::Refusal::WorkspacePermissionDenied);
}

}  // namespace

void Desktop::on_window_activated(ui::Context<Desktop>& cx) {
  const auto& client = connection_.client();
  const auto refresh = activation::on_activation(
      {.settings_shown = settings_scene_.shown(),
       .settings_view = settings_scene_.view().has_value(),
       .archive_shown = archived_sessions_.shown(),
       .session_selected = selected_session() != nullptr,
       .ready = client && client->connection_state() == client::ConnectionState::Ready,
       .core_status = &health_.last(),
       .status_asks_for_access = asks_for_access(status_)});
  if (refresh.settings) settings_scene_.activated(options_.cwd.string());
  if (refresh.readiness) readiness::ReadinessWatch::refresh_on_activate(client, app_);
  // A files panel that met the refusal may read the folder now.
  if (right_panel_.read().current() == panes::RightPanel::Files)
    files::resync_files(right_panel_.read(), files::FileActions::context(file_host(), *this).folder,
                        true);
  if (refresh.service_health) health_.check(false, health_host(), *this, cx);
  say_set_aside();
  if (!asks_for_access(status_)) return;
  static const access::FolderAccess::Host<Desktop> host{
      [](Desktop& d) { return d.connection_.client(); },
      [](Desktop& d) -> tasks::Tasks& { return d.tasks_; },
      [](Desktop& d, std::uint64_t generation) { return d.connection_.current(generation); },
      [](Desktop& d, ui::Context<Desktop>& cx) {
        if (asks_for_access(d.status_)) window::SuccessNotice::clear(notice_host(), d);
        files::access_granted(d.right_panel_.read(),
                              files::FileActions::context(file_host(), d).folder);
        cx.notify();
      }};
  access::FolderAccess::recheck(options_.cwd.string(), host, *this, cx);
}

}  // namespace tarv::app
