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
  std::unordered_map<std::string, std::shared_ptr<ImageEntry>> images;
  // The image for a path; starts decoding it on a background thread.
  std::shared_ptr<ImageEntry> image(const std::string& path);

  Impl(App& app, AppOptions opts);
  ~Impl();
  void request_frame(Window& w);
  void drain();
  void rearm_timer();
  void remove_window(Window* w);
};

std::unique_ptr<Dialogs> make_qt_dialogs();

}  // namespace tarv::ui
