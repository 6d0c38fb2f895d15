// What the window refreshes when it becomes active again: the user may have
// installed or signed in to an agent program, or fixed a folder's
// permissions meanwhile. The empty workspace's readiness is checked again,
// and a status that asks for folder access is checked against the service
// and cleared once access is granted; a files panel refused the folder
// reads it again, and once access is granted the changes panel too.

#include "changes/changes_view.hpp"
#include "files/files_view.hpp"
#include "root/desktop.hpp"
#include "shell/background.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/refusal_messages.hpp"

namespace tarv::app {
namespace {

// The files view of the current file context's folder loads again; with
// `only_denied`, only when it shows the folder-permission refusal.
void resync_files(const ui::Entity<files::RightPanelView>& panel, const std::string& folder,
                  bool only_denied) {
  auto view = panel.read().files_view(folder);
  if (!view) return;
  if (only_denied &&
      view->read().notice() != refusals::message(protocol::Refusal::WorkspacePermissionDenied))
    return;
  view->update([](files::FilesView& v, files::FilesView::Cx& vcx) { v.resync(vcx); });
}

}  // namespace

bool Desktop::permission_status_shown() const {
  return status_ == refusals::message(protocol::Refusal::WorkspacePermissionDenied);
}

void Desktop::on_window_activated(ui::Context<Desktop>& cx) {
  settings_scene_.activated(options_.cwd.string());
  if (!selected_session())
    readiness::ReadinessWatch::refresh_on_activate(connection_.client(), app_);
  // A files panel that met the refusal may read the folder now.
  if (right_panel_.read().current() == panes::RightPanel::Files)
    resync_files(right_panel_, current_file_context().folder, true);
  check_core_health(false, cx);
  if (!permission_status_shown() || !connection_.client() ||
      connection_.client()->connection_state() != client::ConnectionState::Ready)
    return;
  auto cwd = options_.cwd.string();
  if (cwd.find_first_not_of(" \t\r\n") == std::string::npos) return;
  const auto generation = connection_.client()->generation();
  protocol::SystemPermissionsParams params;
  params.cwd = std::move(cwd);
  auto rx = runtime::background(cx.executor(),
                                [client = connection_.client(), params = std::move(params)] {
                                  return client->call<client::SystemPermissions>(params);
                                });
  // A probe that cannot start changes nothing: the next activation asks again.
  if (!rx) return;
  tasks_.push_on(cx.executor(), cx.spawn([rx = std::move(*rx), generation](
                                             ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
    auto result = co_await rx.recv();
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      if (!d.current_connection(generation)) return;
      if (!result || !*result || (**result).cwd_access != "granted") return;
      if (d.permission_status_shown()) {
        d.status_.clear();
        d.status_tone_.reset();
        d.notice_task_text_.clear();
        d.notice_task_.reset();
      }
      // What the refusal kept from the panels is read again.
      if (auto changes = d.right_panel_.read().changes_view())
        changes->update(
            [](changes::ChangesView& v, changes::ChangesView::Cx& vcx) { v.refresh(vcx); });
      resync_files(d.right_panel_, d.current_file_context().folder, false);
      cx.notify();
    });
  }));
}

}  // namespace tarv::app
