#pragma once
// A window: renders its root each frame, lays it out, paints it, and turns
// platform input into element events.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tarv/ui/app.hpp"
#include "tarv/ui/dialogs.hpp"
#include "tarv/ui/element.hpp"
#include "tarv/ui/handles.hpp"
#include "tarv/ui/input.hpp"

namespace tarv::ui {

// What tests and accessibility read of one laid-out element.
struct ElementInfo {
  ElementId id;
  Bounds bounds;
  Bounds visible;    // bounds within every clipping ancestor
  std::string text;  // the element's own text plus its descendants', in order
  Role role = Role::None;
  std::string label;
  std::string group;  // the hover group it names, if any
  bool selected = false, expanded = false;
  bool hovered = false, focused = false, active = false;
  bool visible_now = true;
  float opacity = 1;
  Rgba background;
};

class Window {
 public:
  struct Impl;
  Window(App& app, const WindowOptions& options, std::function<Element(Window&)> root);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  App& app();
  std::uint64_t id() const;

  Size size() const;
  // Windowed rect in display coordinates and the mode.
  Bounds bounds() const;
  WindowMode mode() const;
  float scale() const;
  std::optional<Display> display() const;
  bool is_active() const;
  // Opened translucent (asked for, and available on this display).
  bool translucent() const;
  void activate();
  void minimize();
  void zoom();  // as a title-bar double-click
  void toggle_fullscreen();
  void start_move();
  void resize(Size s);
  // Asks the close handler, then closes.
  void request_close();
  // Closes without asking.
  void remove();

  void set_title(const std::string& title);
  std::string title() const;
  // The application badge: "(N) " before the title; urgency when it rises
  // while the window is inactive.
  void set_badge(int count);

  float rem_size() const;
  void set_rem_size(float px);

  void refresh();
  void on_next_frame(std::function<void(Window&)> f);

  // Observers.
  void on_activation_change(std::function<void(Window&, bool)> f);
  void on_bounds_change(std::function<void(Window&)> f);
  void on_close_request(std::function<bool(Window&)> f);
  void on_focus_change(std::function<void(Window&)> f);

  // Focus.
  std::optional<FocusHandle> focused() const;
  void focus(const FocusHandle& h);
  void blur();
  bool is_focus_visible() const;
  void focus_next();
  void focus_prev();
  bool focus_contains(const FocusHandle& outer) const;

  void dispatch_action(const std::string& action);
  // From a listener: the event goes no further.
  void stop_propagation();
  // From a mouse-down listener: this press leaves the keyboard focus where
  // it is (a context click), instead of focusing the pressed element's
  // tracked handle.
  void keep_focus();
  Modifiers modifiers() const;
  Point mouse_position() const;

  // Per frame (from a canvas's prepaint): the element that takes text from
  // the input method while `focus` is focused.
  void handle_input(const FocusHandle& focus, std::shared_ptr<InputHandler> handler, Bounds bounds);
  // Per frame (from a canvas's prepaint): `cursor` while the pointer is in
  // `region` over that canvas or the element holding it (links in text).
  void set_cursor_in(Bounds region, Cursor cursor);
  // The cursor the window shows now.
  Cursor cursor() const;
  // Per frame: window-wide mouse listeners (splitters, drags).
  void on_window_mouse_move(std::function<void(const MouseMoveEvent&, Window&)> f);
  void on_window_mouse_up(std::function<void(const MouseUpEvent&, Window&)> f);
  // Per frame: a window-wide key-down listener, wherever the focus is. In
  // the capture phase it hears keys before the focused element's capture
  // listeners; in the bubble phase after its bubble listeners, before Tab,
  // Enter on rows and text input. stop_propagation() ends the key there.
  void on_window_key_down(std::function<void(const KeyDownEvent&, Window&)> f,
                          DispatchPhase phase = DispatchPhase::Bubble);

  // The internal drag in progress, if any.
  bool is_dragging() const;
  template <class T>
  const T* active_drag() const {
    return static_cast<const T*>(active_drag_any(typeid(T)));
  }
  const void* active_drag_any(std::type_index type) const;
  void cancel_drag();

  // Draws now if something changed (tests and the offscreen mode call it).
  void draw_if_needed();
  // Paints the current frame into a PNG file.
  bool save_png(const std::string& path);
  // Laid-out elements by id, in tree order (the first is returned by find).
  std::optional<ElementInfo> find(const ElementId& id) const;
  std::vector<ElementInfo> find_all(const ElementId& id) const;
  // Menu bar height when menus are shown in the window.
  float menu_bar_height() const;
  // Opens menu `index` of the menu bar, its first entry highlighted (as
  // F10 does); keys then move through it: up and down, right and left
  // (submenus, then the next menu), enter or space, escape.
  void open_menu_bar(std::size_t index = 0);
  // A context menu at a window point (kept inside the window), used with
  // the same keys and the mouse; the point is kept for the view to read.
  // `corner` is the menu's corner placed at the point: a menu opened from
  // a control at the window's right edge hangs to the left of it.
  void show_context_menu(Point at, std::vector<ContextMenuItem> items,
                         Anchor corner = Anchor::TopLeft);
  // Moves the open menu's highlight to the next (or previous) entry that
  // can be chosen, as the arrow keys do.
  void step_menu(bool forward);
  bool is_menu_open() const;
  void close_menus();
  std::optional<Point> last_context_menu_point() const;

  // An in-window prompt: a card over a dimmed window with the message, the
  // detail and the answers as buttons (the first is the default). `done`
  // gets the chosen index, or none for escape, later, from the loop.
  // Several prompts queue; the oldest shows. Keys go to it while it shows:
  // left, right and tab move between answers, enter or space choose,
  // escape dismisses.
  void prompt(const Prompt& p, std::function<void(std::optional<std::size_t>)> done);
  bool is_prompt_open() const;

  // Hit testing inside a laid-out text element (by id): the byte offset of
  // the character under a window point, and window boxes covering a byte
  // range (one per line).
  std::optional<std::size_t> text_index_at(const ElementId& id, Point window_point) const;
  std::vector<Bounds> text_range_bounds(const ElementId& id, std::size_t start,
                                        std::size_t end) const;

  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarv::ui
