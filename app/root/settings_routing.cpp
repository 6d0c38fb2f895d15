// The window and its settings scene: the scene opens in place of the
// panes, and every newer preferences record reaches the theme and every
// live terminal view while they run.

#include <fmt/format.h>

#include "operations/install_shell.hpp"
#include "root/desktop.hpp"
#include "settings/sections.hpp"
#include "shell/platform.hpp"
#include "tarv/protocol/paths.hpp"
#include "tarv/text/utf8.hpp"

namespace tarv::app {

void Desktop::open_settings(std::optional<std::uint8_t> section, ui::Context<Desktop>& cx) {
  palette_.open = false;
  // A success said before the settings opened has been read; a warning, a
  // progress text or an undo offer still waiting for its answer stays.
  if (!settings_scene_.shown() &&
      window::dismissed_once_read(status_, status_tone_, notice_host().undo_text(*this)))
    window::SuccessNotice::clear(notice_host(), *this);
  settings_scene_.open<Desktop>(
      cx, connection_.client(), options_.cwd.string(), section,
      [](Desktop& d) -> settings::SettingsScene& { return d.settings_scene_; },
      [](Desktop& d, const protocol::Settings& s, ui::Context<Desktop>& cx) {
        d.settings_changed(s, cx);
      },
      [](Desktop& d, const settings::TypeInShell& t, ui::Context<Desktop>& cx) {
        d.run_command(commands::TypeInShell{t.title, t.command}, cx);
      });
  const auto& data = connection_.data();
  settings_scene_.take_catalogue(data.integrations,
                                 data.launchers_loaded ? &data.launchers : nullptr);
  cx.notify();
}

void Desktop::show_integrations(bool focus_uninstalled, ui::Context<Desktop>& cx) {
  open_settings(settings::section_index("integrations"), cx);
  if (focus_uninstalled) settings_scene_.focus_uninstalled();
}

std::optional<ui::Element> Desktop::settings_sidebar(float width, ui::Context<Desktop>& cx) {
  return settings_scene_.sidebar(theme::palette(app_), width, [self = cx.weak_entity()] {
    self.update([](Desktop& d, ui::Context<Desktop>& cx) {
      d.settings_scene_.close();
      d.archived_open_ = false;
      d.focus_terminal_ = true;
      cx.notify();
    });
  });
}

void Desktop::sync_settings_nav(bool sidebar_drawn) {
  settings_scene_.set_nav_in_sidebar(sidebar_drawn);
}

void Desktop::settings_changed(const protocol::Settings& settings, ui::Context<Desktop>& cx) {
  live_.apply_settings(settings);
  // Which Alt keys the terminals send as Meta: read by every key press.
  platform::set_option_as_alt(app_, settings.option_as_alt);
  column_.width = settings.sidebar_width;
  right_panel_.update(
      [&](files::RightPanelView& r, auto& rcx) { r.apply_settings(settings, rcx); });
  if (appearance_.set_preference(settings.terminal_theme)) sync_appearance(app_.appearance(), cx);
  cx.notify();
}

void Desktop::zoom_font(preferences::FontZoom mode, float step, ui::Context<Desktop>& cx) {
  auto record = settings_scene_.record() ? *settings_scene_.record() : protocol::Settings{};
  auto size = preferences::zoomed_font_size(record.terminal_font_size, mode, step);
  if (!size) return;
  record.terminal_font_size = *size;
  settings_scene_.apply_local(record);
  settings_changed(record, cx);
  json::Object patch;
  patch.set("terminal_font_size", json::Value(static_cast<double>(*size)));
  queue_preferences(json::Value(std::move(patch)), cx);
}

void Desktop::queue_preferences(const json::Value& patch, ui::Context<Desktop>& cx) {
  preferences_.queue<Desktop>(
      patch, cx, connection_.client(),
      [](Desktop& d) -> preferences::PreferenceQueue& { return d.preferences_; },
      [](Desktop& d, std::uint64_t generation,
         const std::expected<protocol::SettingsResult, std::string>& reply,
         ui::Context<Desktop>& cx) {
        if (!reply) {
          d.status_ = fmt::format("设置保存未确认，未自动重发：{}", reply.error());
          d.status_tone_.reset();
          cx.notify();
          return;
        }
        if (d.settings_scene_.take_written(generation, reply->settings, reply->revision))
          d.settings_changed(reply->settings, cx);
      });
}

// A command from the settings scene or the getting-started page (installing
// or signing in to an agent) goes into a new shell, typed but not run: the
// user reads it and presses Enter.
void Desktop::type_in_shell(const settings::TypeInShell& t, ui::Context<Desktop>& cx) {
  settings_scene_.close();
  const auto& data = connection_.data();
  std::optional<std::string> home;
  if (auto h = protocol::home()) home = h->string();
  auto folder = operations::setup_shell_cwd(
      options_.launch_requested,
      text::is_valid_utf8(options_.cwd.string()) ? options_.cwd.string() : std::string(),
      data.workspaces, home);
  if (!folder) {
    status_ = std::string(operations::no_install_folder_text);
    cx.notify();
    return;
  }
  // The launcher is named only when the catalogue has it: the service
  // refuses a launcher it does not know.
  std::optional<std::string> launcher;
  if (api::find_launcher(data.launchers, "terminal")) launcher = "terminal";
  open_with({operations::install_shell_program(data.launchers, platform::default_shell()),
             {},
             std::move(launcher),
             t.title,
             t.command,
             std::move(folder)},
            cx);
}

}  // namespace tarv::app
