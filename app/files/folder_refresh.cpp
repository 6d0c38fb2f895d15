/*
 * Passes a possible change in a folder's access on to the panel's open views, and does nothing for
 * a view the panel does not return.
 */
#include "files/folder_refresh.hpp"

#include "changes/changes_view.hpp"
#include "files/files_view.hpp"
#include "tarv/client/refusal_messages.hpp"

namespace tarv::app::files {

void resync_files(const RightPanelView& panel, const std::string& folder, bool only_refused) {
  auto view = panel.files_view(folder);
  if (!view) return;
  // The notice text itself is the test, so it must equal the refusal's message.
  if (only_refused &&
      view->read().notice() != refusals::message(protocol::Refusal::WorkspacePermissionDenied))
    return;
  view->update([](FilesView& v, FilesView::Cx& vcx) { v.resync(vcx); });
}

void access_granted(const RightPanelView& panel, const std::string& folder) {
  if (auto changes = panel.changes_view())
    changes->update([](changes::ChangesView& v, changes::ChangesView::Cx& vcx) { v.refresh(vcx); });
  resync_files(panel, folder, false);
}

}  // namespace tarv::app::files
