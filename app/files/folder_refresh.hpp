#pragma once
// What the right panel reads again when the folder's access may have
// changed: a files view that met the folder-permission refusal reads the
// folder again once the window is back, and once access is granted the
// changes panel and the files view read what the refusal kept from them.

#include <string>

#include "files/right_panel_view.hpp"

namespace tarv::app::files {

// The files view of `folder` reads the folder again; with `only_refused`,
// only while it shows the folder-permission refusal.
void resync_files(const RightPanelView& panel, const std::string& folder, bool only_refused);
void access_granted(const RightPanelView& panel, const std::string& folder);

}  // namespace tarv::app::files
