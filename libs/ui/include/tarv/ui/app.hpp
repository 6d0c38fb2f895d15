#pragma once
// The application: entities, globals, executors, windows, displays,
// appearance, actions and key bindings, menus, clipboard and dialogs.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "tarv/ui/actions.hpp"
#include "tarv/ui/dialogs.hpp"
#include "tarv/ui/element.hpp"
#include "tarv/ui/entity.hpp"
#include "tarv/ui/executor.hpp"
#include "tarv/ui/handles.hpp"
#include "tarv/ui/text.hpp"
#include "tarv/ui/theme.hpp"

namespace tarv::ui {

class Window;

enum class Appearance : unsigned char { Light, Dark, VibrantDark };

struct Display {
  std::uint32_t id = 0;  // stable across runs for the same output name
  std::string name;
  Bounds bounds;
  float scale = 1;
  bool primary = false;
};

enum class WindowMode : unsigned char { Windowed, Maximized, Fullscreen };

struct WindowOptions {
  WindowMode mode = WindowMode::Windowed;
  std::optional<Bounds> bounds;  // windowed rect in display coordinates
  std::optional<std::uint32_t> display;
  std::string title;
  std::string app_id;
  bool focus = true;
  bool show = true;
  bool movable = true;
  bool resizable = true;
  bool minimizable = true;
  // Drawn over what lies behind it: the window's surface keeps an alpha
  // channel. Granted only where the App says translucency is available;
  // the window opens opaque elsewhere (Window::translucent tells).
  bool translucent = false;
};

// An image read from the clipboard: premultiplied 32-bit BGRA pixels,
// row-major, the same as PNG bytes, and the format it was offered in.
struct ClipboardImage {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::string png;
  std::string format;
};

struct AppOptions {
  // Manual clock, scripted dialogs, the fake display list, synchronous
  // frames; needs QT_QPA_PLATFORM=offscreen (set by the test harness).
  bool test_mode = false;
  std::vector<Display> displays;  // test mode only
};

class App {
 public:
  // Needs a Qt GUI application on this thread (see run() and testing.hpp).
  explicit App(AppOptions options = {});
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Creates the Qt application, then the App, calls on_start and runs the
  // event loop until quit(). Returns the exit code.
  static int run(int argc, char** argv, std::function<void(App&)> on_start);
  void quit();
  // The system asks to quit: the handler answers whether quitting may go on.
  void on_quit_request(std::function<bool()> handler);
  bool request_quit();
  bool test_mode() const;

  Executor& executor();
  Clock& clock();
  TextSystem& text_system();

  template <class T, class F>
  Entity<T> new_entity(F build);

  // Typed globals.
  template <class G>
  void set_global(G value) {
    set_global_any(typeid(G), std::make_shared<G>(std::move(value)));
  }
  template <class G>
  G* try_global() {
    return static_cast<G*>(global_any(typeid(G)));
  }
  template <class G>
  G& global() {
    return *try_global<G>();
  }
  template <class G, class F>
  void update_global(F f) {
    f(global<G>());
    notify_global(typeid(G));
  }
  template <class G>
  Subscription observe_global(std::function<void()> fn) {
    return observe_global_any(typeid(G), std::move(fn));
  }

  // Drawings the program supplies by asset name ("icons/close.svg"),
  // looked up before the embedded files; windows opened afterwards use it.
  // Called from painting threads, so it must be safe from any thread.
  using AssetSource = std::function<std::optional<std::string>(std::string_view)>;
  void set_asset_source(AssetSource source);

  // Windows.
  Window& open_window(const WindowOptions& options, std::function<Element(Window&)> root);
  template <class T>
  Window& open_window(const WindowOptions& options, Entity<T> root);
  std::vector<Window*> windows() const;
  void refresh_all_windows();
  // Runs after the current update's effects.
  void defer(std::function<void()> fn);

  std::vector<Display> displays() const;
  std::optional<Display> primary_display() const;
  // What windows of a display may cover: its bounds less panels and docks.
  Bounds work_area(const Display& d) const;
  Bounds centered_on(const Display& d, Size size) const;

  Appearance appearance() const;
  void set_appearance(Appearance a);
  // Whether windows may be drawn translucent: a compositor runs and the
  // desktop has not asked for higher contrast. Read once at start; always
  // false in test mode.
  bool translucency_available() const;
  Subscription observe_appearance(std::function<void(Appearance)> fn);
  // The chrome's colours for the current appearance.
  const Theme& theme() const { return Theme::of(appearance()); }

  FocusHandle focus_handle();

  // Actions and key bindings.
  Keymap& keymap();
  void register_action(std::string name) { keymap().register_action(std::move(name)); }
  std::vector<BindingError> bind_keys(const std::vector<KeyBinding>& bindings) {
    return keymap().add(bindings);
  }
  void clear_key_bindings() { keymap().clear(); }
  // A handler used when no element on the focus path handles the action.
  void on_action(std::string action, std::function<void(Window*)> handler);
  bool dispatch_global_action(const std::string& action, Window* w);
  // Called before everything else with every key down; true consumes it.
  void set_key_interceptor(std::function<bool(const struct KeyDownEvent&, Window&)> f);
  const std::function<bool(const KeyDownEvent&, Window&)>& key_interceptor() const;

  // The in-window menu bar, replaced whole.
  void set_menus(std::vector<Menu> menus);
  const std::vector<Menu>& menus() const;

  // Clipboard (plain text; files as a list of paths).
  void write_to_clipboard(const std::string& text);
  std::optional<std::string> read_from_clipboard() const;
  // The primary selection: what was last selected, pasted with a middle
  // click. Platforms without one ignore the write and read none.
  void write_to_selection(const std::string& text);
  std::optional<std::string> read_from_selection() const;
  std::vector<std::string> read_clipboard_files() const;
  std::optional<ClipboardImage> read_clipboard_image() const;
  // Puts an image (PNG, JPEG... bytes) on the clipboard.
  void write_image_to_clipboard(const std::string& encoded);

  // Decoded images are kept up to these bounds (bytes of pixels, number),
  // least recently shown first out; images a window shows stay.
  void set_image_cache_limits(std::size_t bytes, std::size_t count);
  std::size_t cached_image_count() const;

  Dialogs& dialogs();
  // Test mode's dialogs, for scripting.
  ScriptedDialogs* scripted_dialogs();

  // Told where a keystroke's frame is on its way through the window: the
  // key arriving ("window.key"), the frame built ("window.frame"), painted
  // ("window.painted") and sent to the display ("window.flushed"). For
  // latency probes; nothing is told without one.
  void set_stage_probe(std::function<void(std::string_view)> probe);

  // Drives the loop from tests: runs ready jobs, redraws dirty windows.
  void run_until_idle();
  // Manual clock: moves time on, firing timers in order.
  void advance(Millis ms);
  // Runs the loop (real time) until pred() or the timeout; for background work.
  bool run_until(const std::function<bool()>& pred, Millis timeout);

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  void set_global_any(std::type_index t, std::shared_ptr<void> v);
  void* global_any(std::type_index t);
  void notify_global(std::type_index t);
  Subscription observe_global_any(std::type_index t, std::function<void()> fn);
  std::shared_ptr<detail::Registry> registry();

  std::unique_ptr<Impl> impl_;
};

// Tells the window that the cached view rendering now draws `entity`'s
// view inline: the entity's notifications then render that view again.
void note_inline_view(Window& w, std::uint64_t entity);

// Renders an entity's view now: T::render(Window&, Context<T>&) -> Element.
// Inside a cached view it is part of that view: its notifications render
// the cached view again.
template <class T>
Element view(const Entity<T>& e, Window& w) {
  note_inline_view(w, e.id());
  return e.update([&](T& t, Context<T>& cx) { return t.render(w, cx); });
}

// Embeds an entity's view that renders again only after the entity
// notifies (or the window refreshes whole); until then the window reuses
// its elements, layout and text. A view that reads other entities must
// observe them and notify. A cached view inside a cached view renders its
// parent again when it notifies.
template <class T>
Element cached_view(const Entity<T>& e) {
  return cached_view_element(e.id(), [e](Window& w) { return view(e, w); });
}

// The same for a view drawn from its parent's state: it renders again
// also when the parent passes another `inputs` than it was rendered with
// (a count the parent moves when what the view reads of it changed), so
// the parent's own notifications need not reach it.
template <class T>
Element cached_view(const Entity<T>& e, std::uint64_t inputs) {
  return cached_view_element(
      e.id(), [e](Window& w) { return view(e, w); }, inputs);
}

template <class T, class F>
Entity<T> App::new_entity(F build) {
  auto reg = registry();
  auto cell = std::make_shared<detail::EntityCell<T>>();
  cell->registry = reg;
  cell->id = detail::registry_new_id(*reg);
  Context<T> cx(reg, cell);
  detail::registry_begin_update(*reg);
  cell->value.emplace(build(cx));
  detail::registry_end_update(*reg);
  return cx.entity();
}

template <class T>
Window& App::open_window(const WindowOptions& options, Entity<T> root) {
  return open_window(options, [root](Window& w) { return view(root, w); });
}

}  // namespace tarv::ui
