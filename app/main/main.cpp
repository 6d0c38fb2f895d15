// tarv: the desktop window. Parses the command line, then opens the one
// workspace window whose root entity connects to the service (starting it
// through the bridge when none runs). Closing the window ends the desktop;
// the service and its sessions keep running.
#include <malloc.h>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "keymap/key_map.hpp"
#include "root/desktop.hpp"
#include "shell/display_platform.hpp"
#include "shell/launch_handover.hpp"
#include "shell/options.hpp"
#include "shell/placement.hpp"
#include "shell/quit_guard.hpp"
#include "shell/start_marker.hpp"
#include "shell/theme.hpp"
#include "shell/theme_preference.hpp"
#include "shell/window_commands.hpp"
#include "snippets/snippet_store.hpp"
#include "sync/connection_flow.hpp"
#include "sync/early_start.hpp"
#include "tarv/platform/end_program.hpp"
#include "tarv/protocol/key_probe.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/window.hpp"
#include "tarv/version.hpp"
#include "updates/desktop_updates.hpp"
#include "updates/prefs_file.hpp"
#include "widgets/palette.hpp"

namespace {

// The updater checks on its own timer and on request; a verified release
// staged by then replaces the installation as the desktop ends.
void start_updates(tarv::ui::App& app, const std::filesystem::path& data_dir,
                   tarv::updates::Prefs prefs) {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  auto updates = tarv::updates::DesktopUpdates::start(
      app,
      {data_dir, tarv::updates::default_cache_dir(), std::string(tarv::version),
       ec ? std::nullopt : std::optional(self), tarv::updates::Clock::now(), std::move(prefs)},
      tarv::update::feed_from_environment());
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                   [weak = std::weak_ptr(updates)] {
                     if (auto u = weak.lock()) (void)u->on_quit();
                   });
  app.set_global(std::move(updates));
}

}  // namespace

int main(int argc, char** argv) {
  // Big pictures (a card's shadow as large as the window, made again at
  // every step of a resize) stay blocks of their own, handed back when
  // freed: left to itself the allocator raises this bound once such a block
  // is freed, and the next ones then come from the heap, which a resize
  // leaves hundreds of megabytes large. Set before any thread starts.
  ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  // With the key probe on, the start's steps are stamped too (where a
  // start's time goes, bench/desktop/x_window_first_frame.py).
  tarv::protocol::key_probe::stamp("start.main");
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
  // Started for a session while a window is open: that window opens it,
  // and this start ends without a window of its own.
  if (options.launch_requested && !options.navigate) {
    auto handed =
        tarv::handover::hand_over(options.data_dir, {options.cwd, options.command, options.args});
    if (handed && *handed == tarv::handover::Handed::Taken) return 0;
    if (!handed)
      std::fprintf(stderr, "tarv: %s; opening a window\n", handed.error().chain().c_str());
  }
  const auto settled_dir = options.data_dir;
  // The service's connection and the first list come on a thread of their
  // own while the display, the fonts and the window are set up: the bridge's
  // start and the round trips are off the window's path to its first frame.
  // Without the service beside the desktop the window says why, as before.
  std::shared_ptr<tarv::app::sync::EarlyStart> early;
  if (auto core = tarv::app::sync::core_executable())
    early = tarv::app::sync::EarlyStart::begin(*core, options.data_dir);

  auto start = [options = std::move(options),
                early = std::move(early)](tarv::ui::App& app) mutable {
    // With the key probe on, the window stamps its own hops of a key's way.
    if (tarv::protocol::key_probe::on()) app.set_stage_probe(tarv::protocol::key_probe::stamp);
    tarv::protocol::key_probe::stamp("start.app");
    auto preference = tarv::initial_theme_preference(options.data_dir);
    if (preference == "light") app.set_appearance(tarv::ui::Appearance::Light);
    if (preference == "dark" || preference == "black")
      app.set_appearance(tarv::ui::Appearance::Dark);
    const bool dark = app.appearance() != tarv::ui::Appearance::Light;
    const auto scheme = tarv::theme::scheme_for(preference, dark);
    // Translucent where a compositor draws what lies behind the window and
    // the desktop has not asked for higher contrast; decided once.
    const bool translucent = app.translucency_available();
    app.set_global(tarv::theme::Display{scheme, translucent});
    // The shared widgets (text inputs, buttons, tips) read the same scheme.
    app.set_global(tarv::theme::Active{scheme, translucent});
    // Each of the window's files is read once here; those moved aside are
    // said once in the window.
    if (options.view.set_aside) options.set_aside.push_back(*options.view.set_aside);
    for (auto set_aside : {tarv::keymap::install(app, options.data_dir),
                           tarv::snippets::store(app).install(options.data_dir)})
      if (set_aside) options.set_aside.push_back(std::move(*set_aside));
    auto placed = tarv::placement::read_file(options.data_dir);
    if (placed.set_aside) options.set_aside.push_back(std::move(*placed.set_aside));
    options.place = placed.place;
    auto update_prefs = tarv::updates::read_prefs_file(options.data_dir);
    if (update_prefs.set_aside) options.set_aside.push_back(std::move(*update_prefs.set_aside));
    start_updates(app, options.data_dir, std::move(update_prefs.prefs));
    tarv::platform::install_window_commands(app, options.data_dir);
    const auto data_dir = options.data_dir;

    auto desktop = tarv::app::Desktop::create(app, std::move(options));
    desktop.update([&](tarv::app::Desktop& d, tarv::ui::Context<tarv::app::Desktop>&) {
      d.take_early_start(std::move(early));
    });
    tarv::platform::install_quit_guard(app, [desktop = desktop.downgrade()](tarv::ui::Window& w) {
      bool close = true;
      desktop.update([&](tarv::app::Desktop& d, tarv::ui::Context<tarv::app::Desktop>& cx) {
        close = d.should_close(w, cx);
      });
      return close;
    });
    // Kept by the application: signals stay quit requests until it ends.
    app.set_global(
        std::make_shared<tarv::platform::QuitSignals>(app, [desktop = desktop.downgrade()] {
          desktop.update([](tarv::app::Desktop& d, tarv::ui::Context<tarv::app::Desktop>&) {
            d.close_for_signal();
          });
        }));
    tarv::ui::WindowOptions o;
    o.title = "TARV-vezu";
    // The installed desktop entry is tarv.desktop: Wayland compositors match
    // the window to it (its icon, its name) by this id.
    o.app_id = "tarv";
    o.translucent = translucent;
    tarv::placement::apply(
        tarv::placement::initial(placed.place, tarv::placement::usable_displays(app)), o);
    // The window's root is a cached view too: a frame for one view that
    // changed (a terminal's echo) leaves the rest of the window's elements
    // as they were.
    auto& window =
        app.open_window(o, [desktop](tarv::ui::Window&) { return tarv::ui::cached_view(desktop); });
    tarv::protocol::key_probe::stamp("start.window");
    desktop.update([&](tarv::app::Desktop& d, tarv::ui::Context<tarv::app::Desktop>& cx) {
      d.start(window, cx);
    });
    tarv::protocol::key_probe::stamp("start.started");
    // The first frame is built while the window manager maps the window
    // (with the list when the early start brought it): the window's first
    // expose then only paints.
    window.draw_if_needed();
    // A start that has run this long is not the one that brings the
    // window down: the remembered view stays trusted.
    QTimer::singleShot(tarv::options::settle_time, QCoreApplication::instance(),
                       [data_dir] { tarv::options::mark_settled(data_dir); });
  };
  tarv::platform::choose_display_platform();
  const int status = tarv::ui::App::run(argc, argv, std::move(start));
  // A run that ends on its own, however soon, did not bring the window down.
  tarv::options::mark_settled(settled_dir);
  // Service calls and the connection's threads may still be running: the
  // program ends under them, its static data left in place.
  tarv::platform::end_program(status);
}
