/*
 * Keeps the shortcut overrides in one KeyState global of the app and turns them into key bindings
 * and menus. install loads the map from disk, apply saves a new one; both then store it as current
 * and call rebind, which reads it back from the global. apply fails until install has stored the
 * data folder.
 */
#include "keymap/key_map.hpp"

#include <cstdio>
#include <system_error>

#include "keymap/shortcuts.hpp"
#include "tarv/platform/private_files.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::keymap {
namespace {

// Created on first use, so a caller that comes before install sees the defaults.
KeyState& state(ui::App& app) {
  if (!app.try_global<KeyState>()) app.set_global(KeyState{});
  return app.global<KeyState>();
}

// A few keys for each of some dozens of shortcuts.
constexpr std::size_t keys_file_max_bytes = 64 * 1024;

struct Loaded {
  Overrides map;
  std::optional<settings_file::SetAside> set_aside;
};

Loaded load(const std::filesystem::path& dir) {
  auto loaded = settings_file::read(dir, keys_file, keys_file_max_bytes);
  if (!loaded.bytes) return {{}, std::move(loaded.set_aside)};
  auto map = read_overrides_checked(*loaded.bytes);
  // A file of the wrong shape gives an empty map, which leaves every shortcut on its default keys.
  if (!map) return {{}, settings_file::damaged(dir, keys_file, map.error())};
  return {std::move(*map), std::nullopt};
}

void report(const std::string& id, const std::string& error) {
  std::fprintf(stderr, "tarv: shortcut %s: %s\n", id.c_str(), error.c_str());
}

}  // namespace

std::optional<settings_file::SetAside> install(ui::App& app,
                                               const std::filesystem::path& data_dir) {
  // Names already registered are skipped, so install can run again.
  for (auto& name : action_names())
    if (!app.keymap().has_action(name)) app.register_action(name);
  auto& s = state(app);
  if (!s.data_dir) s.data_dir = data_dir;
  auto loaded = load(data_dir);
  s.current = std::move(loaded.map);
  rebind(app);
  return std::move(loaded.set_aside);
}

void rebind(ui::App& app) {
  // Without this, keys the new map no longer holds would stay bound.
  app.clear_key_bindings();
  auto map = state(app).current;
  for (const auto& row : shortcuts()) {
    for (const auto& key : keys(map, row.id)) {
      for (const auto& e : app.bind_keys({{key, std::string(row.action), ""}}))
        report(std::string(row.id), e.text);
    }
  }
  // cmd-1 to cmd-9 are not in the shortcut table; reserved() keeps overrides off them.
  for (int n = 1; n <= 9; ++n)
    for (const auto& e :
         app.bind_keys({{"cmd-" + std::to_string(n), select_session_action(n), ""}}))
      report("select-session", e.text);
  // Comes after the binding, since the menus take their key texts from the bindings in force.
  app.set_menus(menus(state(app).sidebar_layout));
}

Overrides current(ui::App& app) { return state(app).current; }

platform::Result<void> apply(ui::App& app, const Overrides& map) {
  auto& s = state(app);
  if (!s.data_dir) return std::unexpected(platform::Error("keymap_not_installed"));
  auto path = *s.data_dir / keys_file;
  if (map.empty()) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    // Removing a file that does not exist sets no error, so saving an empty map twice succeeds.
    if (ec) return std::unexpected(platform::Error(ec.message()));
  } else if (auto written = platform::write_private_file_atomic(path, write_overrides(map));
             !written) {
    return std::unexpected(written.error());
  }
  s.current = map;
  rebind(app);
  return {};
}

void set_sidebar_layout(ui::App& app, SidebarLayout mode) {
  auto& s = state(app);
  if (s.sidebar_layout == mode) return;
  s.sidebar_layout = mode;
  app.set_menus(menus(mode));
}

}  // namespace tarv::keymap
