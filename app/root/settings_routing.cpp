// What the settings routing (settings::SettingsRouting) reads and changes
// of the window: opening the scene closes the palette and lets a success
// already read go, and a newer preferences record reaches the theme, the
// sidebar's width, the files panel and every live terminal view.

#include "settings/settings_routing.hpp"
#include "root/desktop.hpp"
#include "settings/sections.hpp"
#include "shell/platform.hpp"

namespace tarv::app {

const settings::SettingsRouting::Host<Desktop>& Hosts::settings_host() {
  static const settings::SettingsRouting::Host<Desktop> host{
      .scene = [](Desktop& d) -> settings::SettingsScene& { return d.settings_scene_; },
      .queue = [](Desktop& d) -> preferences::PreferenceQueue& { return d.preferences_; },
      .client = [](Desktop& d) { return d.connection_.client(); },
      .cwd = [](Desktop& d) { return d.options_.cwd.string(); },
      .opening =
          [](Desktop& d, bool was_shown) {
            d.palette_.open = false;
            // A success said before the settings opened has been read; a
            // warning, a progress text or an undo offer still waiting for its
            // answer stays.
            if (!was_shown &&
                window::dismissed_once_read(d.status_, d.status_tone_, notice_host().undo_text(d)))
              window::SuccessNotice::clear(notice_host(), d);
          },
      .consents = [](Desktop& d) -> const std::vector<protocol::IntegrationConsent>& {
        return d.connection_.data().integrations;
      },
      .launchers = [](Desktop& d) -> const api::Launchers* {
        const auto& data = d.connection_.data();
        return data.launchers_loaded ? &data.launchers : nullptr;
      },
      .apply =
          [](Desktop& d, const protocol::Settings& settings, ui::Context<Desktop>& cx) {
            d.live_.apply_settings(settings);
            // Which Alt keys the terminals send as Meta: read by every key press.
            platform::set_option_as_alt(d.app_, settings.option_as_alt);
            d.column_.take_width(settings.sidebar_width);
            d.right_panel_.update(
                [&](files::RightPanelView& r, auto& rcx) { r.apply_settings(settings, rcx); });
            if (d.appearance_.set_preference(settings.terminal_theme))
              d.sync_appearance(d.app_.appearance(), cx);
            cx.notify();
          },
      .reread = [](Desktop& d,
                   ui::Context<Desktop>& cx) { d.catalogue_.reload(catalogue_host(), d, cx); },
      .type_in =
          [](Desktop& d, const settings::TypeInShell& t, ui::Context<Desktop>& cx) {
            d.run_command(commands::TypeInShell{t.title, t.command}, cx);
          },
      .say =
          [](Desktop& d, std::string text) {
            d.status_ = std::move(text);
            d.status_tone_.reset();
          }};
  return host;
}

std::optional<ui::Element> Desktop::settings_sidebar(float width, ui::Context<Desktop>& cx) {
  return settings_scene_.sidebar(theme::palette(app_), width, [self = cx.weak_entity()] {
    self.update([](Desktop& d, ui::Context<Desktop>& cx) {
      d.settings_scene_.close();
      d.archived_sessions_.set_shown(false);
      d.focus_terminal_ = true;
      cx.notify();
    });
  });
}

void Desktop::sync_settings_nav(bool sidebar_drawn) {
  settings_scene_.set_nav_in_sidebar(sidebar_drawn);
}

}  // namespace tarv::app
