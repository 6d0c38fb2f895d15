#pragma once
// Input events as views receive them, and the input-method handler a view
// registers to take text (UTF-16 offsets only at this boundary).

#include <optional>
#include <string>
#include <vector>

#include "tarv/ui/geometry.hpp"
#include "tarv/ui/keystroke.hpp"

namespace tarv::ui {

enum class MouseButton : unsigned char { Left, Middle, Right };
enum class DispatchPhase : unsigned char { Capture, Bubble };
// Which Alt key is held, for Option-as-Alt on one side only.
enum class AltSide : unsigned char { None, Left, Right, Both };

struct KeyDownEvent {
  Keystroke keystroke;   // the layer's reading ("cmd-t" for Ctrl+Shift+T)
  Chord chord;           // the physical chord
  bool is_held = false;  // auto-repeat
  AltSide alt = AltSide::None;
};
struct KeyUpEvent {
  Keystroke keystroke;
};
struct ModifiersChangedEvent {
  Modifiers modifiers;
};

struct MouseDownEvent {
  MouseButton button = MouseButton::Left;
  Point position;
  Modifiers modifiers;
  int click_count = 1;
};
struct MouseUpEvent {
  MouseButton button = MouseButton::Left;
  Point position;
  Modifiers modifiers;
  int click_count = 1;
};
struct MouseMoveEvent {
  Point position;
  std::optional<MouseButton> pressed_button;
  Modifiers modifiers;
};
// Where a touchpad gesture is: wheels with notches have none.
enum class ScrollPhase : unsigned char { None, Began, Changed, Ended, Momentum };

struct ScrollWheelEvent {
  Point position;
  Point delta;  // pixels when precise, lines otherwise
  bool precise = false;
  Modifiers modifiers;
  ScrollPhase phase = ScrollPhase::None;
  Point pixel_delta;  // always in pixels (lines converted at the layer's line height)
};
struct ClickEvent {
  MouseDownEvent down;
  MouseUpEvent up;
  bool from_keyboard = false;
  int click_count() const { return up.click_count; }
};

// Text input through the platform input method, per frame with bounds.
class InputHandler {
 public:
  virtual ~InputHandler() = default;
  struct Range {
    int start = 0, end = 0;  // UTF-16
    friend bool operator==(const Range&, const Range&) = default;
  };
  // The selection from its lower to its higher end; reversed when the
  // caret sits at the lower end (a selection made backwards).
  struct Selection {
    Range range;
    bool reversed = false;
    int caret() const { return reversed ? range.start : range.end; }
    int anchor() const { return reversed ? range.end : range.start; }
    friend bool operator==(const Selection&, const Selection&) = default;
  };
  // A range's text and the range it was taken from: ends past the text or
  // inside a character are moved, and the platform must count from there.
  struct RangeText {
    std::string text;
    Range range;
    friend bool operator==(const RangeText&, const RangeText&) = default;
  };
  virtual RangeText text_for_range(Range r) = 0;
  virtual std::optional<Selection> selected_text_range() = 0;
  virtual std::optional<Range> marked_text_range() = 0;
  virtual void unmark_text() = 0;
  virtual void replace_text_in_range(std::optional<Range> r, const std::string& text) = 0;
  virtual void replace_and_mark_text_in_range(std::optional<Range> r, const std::string& text,
                                              std::optional<Range> new_selection) = 0;
  virtual std::optional<Bounds> bounds_for_range(Range r) = 0;
  virtual std::optional<int> character_index_for_point(Point p) {
    (void)p;
    return std::nullopt;
  }
};

}  // namespace tarv::ui
