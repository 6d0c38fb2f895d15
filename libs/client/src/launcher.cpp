/*
 * Converts the protocol's launcher records into the client's own, in list order, and finds one by
 * id.
 */
#include "tarv/client/launcher.hpp"

namespace tarv::api {

Launcher Launcher::from(protocol::LauncherDefinition d) {
  Launcher l;
  l.id = std::move(d.id);
  l.title = std::move(d.title);
  l.command = std::move(d.command);
  l.args = std::move(d.args);
  l.provider_id = std::move(d.provider_id);
  l.mark = std::move(d.mark);
  l.visible = d.visible;
  l.handles_clipboard_images = d.handles_clipboard_images;
  l.windows_local_proxy = d.windows_local_proxy;
  l.built_in = d.built_in;
  // A bare definition carries no executable or installed state; the status overload fills both,
  // then clears this.
  l.unchecked = true;
  return l;
}

Launcher Launcher::from(protocol::LauncherStatus status) {
  Launcher l = from(std::move(status.launcher));
  l.executable = std::move(status.executable);
  l.installed = status.installed;
  l.unchecked = false;
  return l;
}

Launchers launchers_of(protocol::LauncherListResult list) {
  Launchers launchers;
  launchers.reserve(list.launchers.size());
  for (auto& status : list.launchers) launchers.push_back(Launcher::from(std::move(status)));
  return launchers;
}

// The result points into the caller's elements, so it dangles once they are destroyed or moved;
// with duplicate ids the first wins, and null means no match.
const Launcher* find_launcher(std::span<const Launcher> launchers, std::string_view id) {
  for (const auto& l : launchers)
    if (l.id == id) return &l;
  return nullptr;
}

}  // namespace tarv::api
