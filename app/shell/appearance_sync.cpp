#include "shell/appearance_sync.hpp"

#include "shell/theme.hpp"
#include "shell/theme_preference.hpp"

namespace tarv::theme {
namespace {

// The appearance a fixed theme setting asks for; none when it follows the
// system.
std::optional<ui::Appearance> fixed_appearance(std::string_view preference) {
  if (preference == "light") return ui::Appearance::Light;
  if (preference == "dark" || preference == "black") return ui::Appearance::Dark;
  return std::nullopt;
}

}  // namespace

void AppearanceSync::start(const std::filesystem::path& data_dir) {
  preference_ = initial_theme_preference(data_dir);
}

bool AppearanceSync::set_preference(const std::string& preference) {
  if (preference_ == preference) return false;
  preference_ = preference;
  return true;
}

std::optional<AppearanceSync::Scheme> AppearanceSync::follow(ui::Appearance appearance,
                                                             ui::App& app) const {
  if (auto fixed = fixed_appearance(preference_); fixed && *fixed != appearance) {
    // The system changed, the user's choice did not: keep the chrome as
    // chosen.
    app.defer([&app, fixed = *fixed] { app.set_appearance(fixed); });
    return std::nullopt;
  }
  const auto scheme = scheme_for(preference_, appearance != ui::Appearance::Light);
  auto* shown = app.try_global<Display>();
  if (shown && shown->scheme == scheme) return std::nullopt;
  const bool translucent = shown && shown->translucent;
  app.set_global(Display{scheme, translucent});
  return Scheme{scheme, translucent};
}

}  // namespace tarv::theme
