// The window follows the system's light or dark setting while it runs:
// when the appearance changes and the theme setting follows the system,
// the scheme every view draws with changes, the open terminals repaint in
// the new colours and the service learns the new scheme. A fixed theme
// setting keeps its scheme, and the window's own chrome with it.

#include "root/desktop.hpp"
#include "shell/theme_preference.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app {
namespace {

vt::Scheme terminal_scheme(std::uint8_t scheme) {
  return scheme == 0 ? vt::Scheme::Light : scheme == 2 ? vt::Scheme::Black : vt::Scheme::Dark;
}

// The appearance a fixed theme setting asks for; none when it follows the
// system.
std::optional<ui::Appearance> fixed_appearance(std::string_view preference) {
  if (preference == "light") return ui::Appearance::Light;
  if (preference == "dark" || preference == "black") return ui::Appearance::Dark;
  return std::nullopt;
}

}  // namespace

void Desktop::watch_appearance(ui::Context<Desktop>& cx) {
  theme_preference_ = initial_theme_preference(options_.data_dir);
  auto self = cx.weak_entity();
  appearance_subscription_ = app_.observe_appearance([self](ui::Appearance appearance) {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) { d.sync_appearance(appearance, cx); });
  });
}

void Desktop::sync_appearance(ui::Appearance appearance, ui::Context<Desktop>& cx) {
  if (auto fixed = fixed_appearance(theme_preference_); fixed && *fixed != appearance) {
    // The system changed, the user's choice did not: keep the chrome as
    // chosen (this comes back here with the chosen appearance).
    app_.defer([&app = app_, fixed = *fixed] { app.set_appearance(fixed); });
    return;
  }
  const auto scheme = theme::scheme_for(theme_preference_, appearance != ui::Appearance::Light);
  auto* shown = app_.try_global<theme::Display>();
  if (shown && shown->scheme == scheme) return;
  const bool translucent = shown && shown->translucent;
  app_.set_global(theme::Display{scheme, translucent});
  app_.set_global(theme::Active{scheme, translucent});
  for (const auto& launch : live_.launches())
    if (auto view = live_.view(launch))
      view->update([&](terminal::TerminalView& v, ui::Context<terminal::TerminalView>& vcx) {
        v.set_scheme(terminal_scheme(scheme), vcx);
      });
  sync_desktop_presence(
      presence_.last_active(),
      selection_.record() ? std::optional(selection_.record()->session_id) : std::nullopt, cx);
  // Views outside this entity (other windows, cached children) read the
  // scheme at their next render.
  app_.refresh_all_windows();
  cx.notify();
}

}  // namespace tarv::app
