#pragma once
// What the window's sidebar shows while the settings scene is open: an
// empty strip that moves the window, the way back to the sessions, and the
// scene's section list in place of the projects and sessions. The scene
// then draws no rail of its own.

#include <functional>

#include "settings/settings_view.hpp"
#include "tarv/ui/element.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::settings {

// `width`: the sidebar's width this frame; `back`: leaves the scene.
ui::Element settings_sidebar(const ui::Entity<SettingsView>& view, const theme::Palette& p,
                             float width, std::function<void()> back);

}  // namespace tarv::app::settings
