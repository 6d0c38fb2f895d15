#include "shell/window_commands.hpp"

#include "tarv/ui/window.hpp"
#include "tarv/version.hpp"

namespace tarv::platform {

void install_window_commands(ui::App& app, const std::filesystem::path& data_dir) {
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
  app.on_action("tarv::ShowAbout", [data_dir](ui::Window* w) {
    if (w) w->prompt(about_prompt(data_dir), [](std::optional<std::size_t>) {});
  });
}

ui::Prompt about_prompt(const std::filesystem::path& data_dir) {
  ui::Prompt p;
  p.level = ui::PromptLevel::Info;
  p.message = "关于 TARV-vezu";
  p.detail = std::string("版本 ") + std::string(tarv::version) +
             "\n许可：专有软件，保留所有权利\n数据目录：" + data_dir.string();
  p.answers = {"好"};
  return p;
}

}  // namespace tarv::platform
