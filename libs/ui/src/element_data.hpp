#pragma once
// The data behind an Element, read by the window's frame code.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tarv/ui/element.hpp"
#include "tarv/ui/handles.hpp"

namespace tarv::ui {

enum class ElementKind : unsigned char { Div, Text, Svg, Canvas };

struct GroupHover {
  std::string group;
  StyleFn refine;
};

struct ElementData {
  ElementKind kind = ElementKind::Div;
  ElementId id;
  Style style;
  std::vector<Element> children;

  // Leaves.
  std::string text;
  std::vector<TextRun> runs;
  std::string svg;
  std::function<void(Bounds, Window&)> prepaint;
  std::function<void(Bounds, PaintContext&, Window&)> paint;

  // State styles.
  StyleFn hover, active, focus_visible;
  std::string group;
  std::vector<GroupHover> group_hover;

  // Listeners.
  std::function<void(const ClickEvent&, Window&)> on_click;
  struct MouseDown {
    MouseButton button;
    DispatchPhase phase;
    std::function<void(const MouseDownEvent&, Window&)> fn;
  };
  std::vector<MouseDown> mouse_down;
  struct MouseUp {
    MouseButton button;
    std::function<void(const MouseUpEvent&, Window&)> fn;
  };
  std::vector<MouseUp> mouse_up;
  std::function<void(const MouseDownEvent&, Window&)> mouse_down_out;
  std::function<void(const MouseMoveEvent&, Window&)> mouse_move;
  std::function<void(const MouseMoveEvent&, Bounds, Window&)> drag_move;
  std::function<void(const ScrollWheelEvent&, Window&)> scroll_wheel;
  std::function<void(const KeyDownEvent&, Window&)> key_down, key_down_capture;
  std::vector<std::pair<std::string, std::function<void(Window&)>>> actions;
  std::string key_context;
  std::optional<FocusHandle> focus;
  bool tab_stop = false;
  int tab_index = 0;
  std::function<Element()> tooltip;
  bool occlude = false;
  bool stop_propagation = false;
  std::optional<ScrollHandle> scroll;

  // Accessibility.
  Role role = Role::None;
  std::string label;
  bool selected = false, expanded = false;

  bool interactive() const {
    return on_click || !mouse_down.empty() || !mouse_up.empty() || mouse_move || drag_move || scroll_wheel ||
           hover || active || !group.empty() || style.cursor || tooltip || occlude || focus ||
           style.overflow_x == Overflow::Scroll || style.overflow_y == Overflow::Scroll;
  }
};

}  // namespace tarv::ui
