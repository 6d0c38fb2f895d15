/*
 * `fetch` fills a `Loaded` and touches no window data, so it can run on a background thread.
 * `take` then merges that value into the session data, with `launchers_loaded` choosing between
 * replacing the lists and patching them. `failure_text` words the error of a load that failed.
 */
#include "catalogue/catalogue.hpp"

#include <algorithm>

namespace tarv::app::catalogue {

client::Result<Loaded> fetch(client::CoreClient& client) {
  Loaded loaded;
  auto launchers = client.call<client::LauncherList>(protocol::NoParams{});
  if (!launchers) return std::unexpected(launchers.error());
  loaded.launchers = std::move(*launchers);
  auto workspaces = client.call<client::WorkspaceList>(protocol::NoParams{});
  if (!workspaces) return std::unexpected(workspaces.error());
  loaded.workspaces = std::move(workspaces->workspaces);
  auto settings = client.call<client::SettingsGet>(protocol::NoParams{});
  if (!settings) return std::unexpected(settings.error());
  loaded.settings = std::move(*settings);
  return loaded;
}

namespace {

void take_projects(sync::SessionData& data, const Loaded& loaded) {
  data.workspaces = loaded.workspaces;
  // Positions 2, 1, 1 become 1, 1, 2.
  std::ranges::stable_sort(data.workspaces, {}, &protocol::Workspace::position);
}

}  // namespace

void take(sync::SessionData& data, const Loaded& loaded) {
  auto listed = api::launchers_of(loaded.launchers);
  // The flag is only read here, so a second load before the snapshot replaces the lists again.
  if (!data.launchers_loaded) {
    data.launchers = std::move(listed);
    take_projects(data, loaded);
    return;
  }
  if (loaded.restores_project_order) take_projects(data, loaded);
  // The snapshot's definitions stand; the machine's state of each comes
  // only from here.
  for (auto& known : data.launchers) {
    auto it = std::ranges::find(listed, known.id, &api::Launcher::id);
    // A launcher missing from the reply keeps the state it had, `unchecked` included.
    if (it == listed.end()) continue;
    known.installed = it->installed;
    known.executable = it->executable;
    known.handles_clipboard_images = it->handles_clipboard_images;
    known.built_in = it->built_in;
    known.unchecked = false;
  }
}

std::string failure_text(const client::Error& error) {
  return "项目与设置同步失败：" + error.render();
}

}  // namespace tarv::app::catalogue
