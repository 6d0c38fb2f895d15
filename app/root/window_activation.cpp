// What the window refreshes when it becomes active again: the user may have
// installed or signed in to an agent program, or fixed a folder's
// permissions meanwhile. The empty workspace's readiness is checked again,
// and a status that asks for folder access has the folder checked again
// (access::FolderAccess) and is cleared once access is granted; a files
// panel refused the folder reads it again, and once access is granted the
// changes panel too.

#include "changes/changes_view.hpp"
#include "files/files_view.hpp"
#include "root/desktop.hpp"
#include "shell/folder_access.hpp"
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
  if (!permission_status_shown()) return;
  static const access::FolderAccess::Host<Desktop> host{
      [](Desktop& d) { return d.connection_.client(); },
      [](Desktop& d) -> tasks::Tasks& { return d.tasks_; },
      [](Desktop& d, std::uint64_t generation) { return d.current_connection(generation); },
      [](Desktop& d, ui::Context<Desktop>& cx) {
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
      }};
  access::FolderAccess::recheck(options_.cwd.string(), host, *this, cx);
}

}  // namespace tarv::app
