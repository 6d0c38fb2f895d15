#pragma once

#include <QImage>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

#include "registry.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/window.hpp"

namespace tarv::ui {

class AppearanceWatcher;
class KeyArrival;

// Lets other threads wake the Qt loop while the app lives.
struct PumpBox {
  std::mutex mu;
  QObject* target = nullptr;
  std::atomic<bool> scheduled{false};
};

// Decoded images by path, shared by every window of the app.
struct ImageEntry {
  enum class State { Loading, Ready, Failed } state = State::Loading;
  QImage image;
  std::uint64_t generation = 0;  // bumped when a decoding lands
  std::uint64_t last_used = 0;   // the app's image tick when a frame last showed it
};

// What to decode: a file or bytes in memory, and the box it shows in
// (device pixels; empty: its own size).
struct ImageSource {
  std::string path;
  std::shared_ptr<const std::string> bytes;
  int width = 0, height = 0;
};

struct App::Impl {
  App& self;
  AppOptions options;
  Clock clock;
  Executor executor;
  std::shared_ptr<detail::Registry> registry = std::make_shared<detail::Registry>();
  std::unique_ptr<TextSystem> text;
  std::vector<std::unique_ptr<Window>> windows;
  std::uint64_t next_window_id = 1;
  std::uint64_t next_focus_id = 1;
  std::unordered_map<std::type_index, std::shared_ptr<void>> globals;
  Appearance appearance = Appearance::Light;
  bool translucency = false;
  Keymap keymap;
  std::unordered_map<std::string, std::function<void(Window*)>> actions;
  std::function<bool(const KeyDownEvent&, Window&)> interceptor;
  std::vector<Menu> menus;
  std::unique_ptr<Dialogs> dialogs;
  ScriptedDialogs* scripted = nullptr;
  std::function<bool()> quit_handler;
  std::shared_ptr<PumpBox> pump;
  std::unique_ptr<QObject> pump_object;
  std::unique_ptr<QTimer> timer;
  std::unique_ptr<AppearanceWatcher> appearance_watcher;
  bool quit_requested = false;
  std::function<void(std::string_view)> stage_probe;
  std::unique_ptr<KeyArrival> key_arrival;  // stamps keys as they come from the display
  void stage(std::string_view name) const {
    if (stage_probe) stage_probe(name);
  }
  std::unordered_map<std::string, std::shared_ptr<ImageEntry>> images;
  App::AssetSource asset_source;
  std::size_t image_limit_bytes = std::size_t(192) << 20;
  std::size_t image_limit_count = 400;
  std::uint64_t image_tick = 0;
  // The image for a key (a path, or a path or bytes with the size it shows
  // at); starts decoding `source` on a background thread when new.
  std::shared_ptr<ImageEntry> image(const std::string& key, const ImageSource* source = nullptr);
  // Drops least recently shown images no frame holds until within bounds.
  // Pictures a frame still held when the cache was last over its bound
  // are let go once a frame no longer does.
  bool images_over_bound = false;
  void evict_images();

  Impl(App& app, AppOptions opts);
  ~Impl();
  void request_frame(Window& w);
  void drain();
  void rearm_timer();
  void remove_window(Window* w);
};

std::unique_ptr<Dialogs> make_qt_dialogs(App::Impl& app);
// Loads Qt's own Simplified Chinese texts (the file dialog's buttons,
// columns and messages) into the running application; false when the
// translations are not installed (Qt's English texts then stay).
bool install_qt_translations();

}  // namespace tarv::ui
