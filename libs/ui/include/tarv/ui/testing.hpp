#pragma once
// Test mode: real windows under Qt's offscreen platform, fixed fonts, a
// manual clock, scripted dialogs and a fake display list. Events go in
// through the same Qt event path a real window uses.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tarv/ui/app.hpp"
#include "tarv/ui/window.hpp"

namespace tarv::ui::testing {

// Sets QT_QPA_PLATFORM=offscreen and the fixed font set (DejaVu for Latin
// and monospace, Noto Sans CJK SC for Chinese), then makes the process's
// Qt application once. Safe to call repeatedly.
void ensure_qt();

class TestWindow {
 public:
  TestWindow(App& app, Window& w) : app_(app), w_(w) {}
  Window& window() { return w_; }

  // Laid-out element by id (after drawing any pending frame).
  std::optional<ElementInfo> find(const ElementId& id);
  // As find, but an empty info (zero bounds) when missing.
  ElementInfo get(const ElementId& id);

  // "cmd-shift-t", "enter", "ctrl-c": one key press through Qt.
  void press(const std::string& keystroke);
  // One key press and release as the platform delivers them: Qt's key code
  // and modifier flags and the text the keyboard layout gives (a German
  // umlaut, a dead key's empty text, a character on a spare keycode).
  void press_key(int qt_key, int qt_modifiers, const std::string& text);
  // Holds or lets go of a lone modifier: "shift", "control", "alt".
  void hold(const std::string& modifier, bool down);
  // Types ASCII as key presses and other text as input-method commits.
  void type(const std::string& text);
  // Input-method composition (preedit with the caret at `cursor` UTF-16
  // units), then the commit that replaces it.
  void compose(const std::string& preedit, int cursor = -1);
  void commit(const std::string& text);

  void mouse_down(Point p, MouseButton b = MouseButton::Left, Modifiers m = {});
  void mouse_up(Point p, MouseButton b = MouseButton::Left, Modifiers m = {});
  void mouse_move(Point p, std::optional<MouseButton> held = std::nullopt);
  void click(Point p, MouseButton b = MouseButton::Left, Modifiers m = {});
  void click(const ElementId& id, MouseButton b = MouseButton::Left, Modifiers m = {});
  void hover(const ElementId& id);
  // The pointer leaves the window (the platform's leave event).
  void leave();
  // Press at a, move in steps to b, release.
  void drag(Point a, Point b, int steps = 4);
  void scroll(Point at, Point delta, bool precise = true, Modifiers m = {});
  // A touchpad gesture's step, with its phase.
  void scroll_phase(Point at, Point pixels, ScrollPhase phase);
  void resize(Size s);
  // Files dragged in from outside: over an element (it shows its drag-over
  // style), then dropped on it.
  void drag_files_over(const ElementId& id, const std::vector<std::string>& paths);
  void drop_files(const ElementId& id, const std::vector<std::string>& paths);

  bool screenshot(const std::string& png_path);
  // The in-window prompt showing now (message and answers), if any, and
  // answering it as a user would: a click on the answer, or escape.
  std::optional<Prompt> open_prompt();
  void answer_prompt(std::optional<std::size_t> answer);
  // Paints at this device pixel ratio (1 or 2) from the next frame on:
  // pictures, icons and shape caches are made at it and screenshots are
  // that many times larger.
  void set_scale(float scale);

  // Damage as a real window paints it: the boxes the last frame repainted,
  // and the fraction of pixels where the window's kept painting (built
  // frame by frame from damage only) differs from painting it whole.
  std::vector<Bounds> last_damage();
  // The entities of the cached views the frames since the last call
  // rendered afresh (a view placed again as it was is not among them).
  std::vector<std::uint64_t> take_rendered_views();
  double kept_painting_mismatch();

 private:
  void settle();
  App& app_;
  Window& w_;
};

class TestApp {
 public:
  explicit TestApp(std::vector<Display> displays = {});
  App& app() { return *app_; }
  App* operator->() { return app_.get(); }
  TestWindow open(Size size, std::function<Element(Window&)> root, WindowOptions options = {});
  template <class T>
  TestWindow open(Size size, Entity<T> root) {
    return open(size, [root](Window& w) { return view(root, w); });
  }
  void advance(Millis ms) { app_->advance(ms); }
  // Runs the loop until no image is being decoded (pictures are stable).
  bool wait_for_images(Millis timeout = Millis(5000));
  void run_until_idle() { app_->run_until_idle(); }

 private:
  std::unique_ptr<App> app_;
};

// Compares a window's picture with a PNG. A channel may differ by at most
// `tolerance`; at most `max_bad_fraction` of pixels may exceed it. With
// UI_UPDATE_GOLDEN=1 the golden is rewritten. On failure the actual picture
// and a diff are written next to the golden (".actual.png", ".diff.png").
struct GoldenResult {
  bool ok = false;
  std::string message;
};
GoldenResult compare_golden(Window& w, const std::string& golden_png, int tolerance = 24,
                            double max_bad_fraction = 0.002);

}  // namespace tarv::ui::testing
