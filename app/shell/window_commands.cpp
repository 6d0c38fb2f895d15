#include "shell/window_commands.hpp"

#include "tarv/ui/window.hpp"

namespace tarv::platform {

void install_window_commands(ui::App& app) {
  app.on_action("tarv::Quit", [&app](ui::Window*) { (void)app.request_quit(); });
  app.on_action("tarv::CloseWindow", [](ui::Window* w) {
    if (w) w->request_close();
  });
  app.on_action("tarv::Minimize", [](ui::Window* w) {
    if (w) w->minimize();
  });
  // Linux has no application hiding: Hide minimises every window, and
  // showing all has nothing to act on. Hiding the other programs is left
  // out: it would be a key that does nothing.
  app.on_action("tarv::Hide", [&app](ui::Window*) {
    for (auto* w : app.windows()) w->minimize();
  });
  app.on_action("tarv::ShowAll", [](ui::Window*) {});
  app.on_action("tarv::ToggleFullScreen", [](ui::Window* w) {
    if (w) w->toggle_fullscreen();
  });
  app.on_action("tarv::ZoomWindow", [](ui::Window* w) {
    if (w) w->zoom();
  });
}

}  // namespace tarv::platform
