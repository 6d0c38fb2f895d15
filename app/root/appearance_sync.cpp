// What the window does when the scheme follows a new appearance (the
// rule is theme::AppearanceSync's): the open terminals repaint in the new
// colours, the service learns the new scheme, and every window draws again.

#include "root/desktop.hpp"

namespace tarv::app {

void Desktop::sync_appearance(ui::Appearance appearance, ui::Context<Desktop>& cx) {
  const auto scheme = appearance_.follow(appearance, app_);
  if (!scheme) return;
  app_.set_global(theme::Active{scheme->scheme, scheme->translucent});
  live_.apply_scheme(scheme->scheme);
  sync_desktop_presence(
      presence_.last_active(),
      selection_.record() ? std::optional(selection_.record()->session_id) : std::nullopt, cx);
  // Views outside this entity (other windows, cached children) read the
  // scheme at their next render.
  app_.refresh_all_windows();
  cx.notify();
}

}  // namespace tarv::app
