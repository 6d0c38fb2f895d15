// tarv: the desktop window. Parses the command line, then opens the one
// workspace window whose root entity connects to the service (starting it
// through the bridge when none runs). Closing the window ends the desktop;
// the service and its sessions keep running.
#include <cstdio>
#include <string>
#include <vector>

#include "root/desktop.hpp"
#include "root/desktop_panes.hpp"
#include "shell/options.hpp"
#include "shell/theme.hpp"
#include "shell/theme_preference.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/window.hpp"

namespace {

void install_key_bindings(tarv::ui::App& app) {
  // The two bindings of the main road; the full key map with its
  // overrides file and menus replaces them.
  app.register_action("tarv::QuickAccess");
  app.register_action("tarv::NewSession");
  for (const auto& e :
       app.bind_keys({{"cmd-k", "tarv::QuickAccess", ""}, {"cmd-t", "tarv::NewSession", ""}}))
    std::fprintf(stderr, "tarv: key binding: %s\n", e.text.c_str());
  for (const auto& e : tarv::app::install_pane_bindings(app))
    std::fprintf(stderr, "tarv: key binding: %s\n", e.text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto parsed = tarv::options::parse(args, tarv::options::Environment::current());
  if (auto* error = std::get_if<tarv::options::Error>(&parsed)) {
    std::fprintf(stderr, "tarv: %s\n", error->render().c_str());
    return 2;
  }
  if (auto* stop = std::get_if<tarv::options::Stop>(&parsed)) {
    std::fwrite(stop->output.data(), 1, stop->output.size(), stdout);
    return 0;
  }
  auto options = std::get<tarv::options::Options>(std::move(parsed));

  return tarv::ui::App::run(argc, argv, [options = std::move(options)](tarv::ui::App& app) mutable {
    auto preference = tarv::initial_theme_preference(options.data_dir);
    if (preference == "light") app.set_appearance(tarv::ui::Appearance::Light);
    if (preference == "dark" || preference == "black")
      app.set_appearance(tarv::ui::Appearance::Dark);
    const bool dark = app.appearance() != tarv::ui::Appearance::Light;
    app.set_global(tarv::theme::Display{tarv::theme::scheme_for(preference, dark), false});
    install_key_bindings(app);

    auto desktop = tarv::app::Desktop::create(app, std::move(options));
    tarv::ui::WindowOptions o;
    o.title = "TARV-vezu";
    o.app_id = "tarv-vezu";
    o.bounds = tarv::ui::Bounds{80, 60, 1200, 780};
    auto& window = app.open_window(o, desktop);
    desktop.update([&](tarv::app::Desktop& d, tarv::ui::Context<tarv::app::Desktop>& cx) {
      d.start(window, cx);
    });
  });
}
