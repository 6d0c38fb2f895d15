#pragma once
// The data behind an Element, read by the window's frame code.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarv/ui/element.hpp"
#include "tarv/ui/handles.hpp"

namespace tarv::ui {

// View stands for a cached view's elements until the frame splices them in.
enum class ElementKind : unsigned char { Div, Text, Svg, Canvas, Image, View };

struct ImageEntry;
// A view's own hold on the images loaded through its cache, by key: an
// entry held here is never evicted from the app's cache.
struct ImageHold {
  std::unordered_map<std::string, std::shared_ptr<ImageEntry>> images;
};
struct ImageCacheAccess {
  static const std::shared_ptr<ImageHold>& hold(const ImageCache& c) { return c.hold_; }
};

struct GroupHover {
  std::string group;
  StyleFn refine;
};

struct ElementExtras {
  std::vector<TextRun> runs;
  // A scrolling element that draws and drags its own scrollbar: the
  // layer's overlay scrollbar is neither painted nor pressed there.
  bool own_scrollbar = false;
  std::string svg;                                 // an SVG source, or an image path
  std::shared_ptr<const std::string> image_bytes;  // an image from memory
  std::string image_key;                           // set when the frame places it
  std::function<Element()> fallback;
  std::function<Element()> loading;       // shown while the image decodes
  std::shared_ptr<ImageHold> image_hold;  // the view's cache it is kept in
  std::function<void(Bounds, Window&)> prepaint;
  std::function<void(Bounds, PaintContext&, Window&)> paint;
  // Canvas damage: the key of what it paints and, when it changed, where.
  std::optional<std::uint64_t> paint_key;
  std::optional<std::vector<Bounds>> dirty_rects;
  // Set by opaque_canvas: the corner radius outside which the paint is
  // opaque.
  std::optional<float> opaque_corners;

  // State styles.
  StyleFn hover, active, focus_visible;
  StyleFn focused_style, focus_within_style;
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
  std::function<void(Window&)> mouse_enter, mouse_leave;
  std::function<void(const KeyDownEvent&, Window&)> key_down, key_down_capture;
  std::vector<std::pair<std::string, std::function<void(Window&)>>> actions;
  std::string key_context;
  std::optional<FocusHandle> focus;
  bool tab_stop = false;
  bool focus_ring = true;
  int tab_index = 0;
  std::function<Element()> tooltip;
  // A plain text tip is drawn in the window's own tip box; a built tip is
  // a view with its own look and is only placed.
  bool tooltip_text = false;
  bool occlude = false;
  std::function<void(const ModifiersChangedEvent&, Window&)> modifiers_changed;
  struct Anchoring {
    Point at;
    Anchor corner = Anchor::TopLeft;
    float margin = 0;  // kept from every window edge
  };
  std::optional<Anchoring> anchor;
  std::function<void(const std::vector<std::string>&, Window&)> drop_files;
  std::function<void(Bounds, Window&)> on_layout;
  StyleFn drag_over;
  bool stop_propagation = false;
  std::optional<ScrollHandle> scroll;

  // Internal drag and drop.
  struct DragSource {
    std::type_index type;
    std::shared_ptr<const void> payload;
    std::function<DragPreview(const void*, Window&)> preview;
  };
  std::optional<DragSource> drag_source;
  std::function<DragOutData()> drag_out;
  struct DragMove {
    std::type_index type;
    std::function<void(const DragMoveEvent&, const void*, Window&)> fn;
  };
  std::vector<DragMove> drag_moves;
  struct Drop {
    std::type_index type;
    std::function<void(const void*, Window&)> fn;
  };
  std::vector<Drop> drops;
  std::vector<Drop> drag_ends;  // same shape: the type and who hears it
  std::vector<std::pair<std::type_index, StyleFn>> drag_over_typed;

  // A cached view: the entity that notifies and what renders it.
  std::uint64_t view_entity = 0;
  std::uint64_t view_inputs = 0;  // what its parent drew it from (see cached_view)
  std::string view_inputs_text;   // a part's inputs, compared whole (see cached_part)
  std::function<Element(Window&)> render_view;

  // Accessibility.
  Role role = Role::None;
  std::string label;
  bool selected = false, expanded = false;
};

// What an element without extras reads (read-only).
inline const ElementExtras kNoExtras{};

struct ElementData {
  ElementKind kind = ElementKind::Div;
  ElementId id;
  Style style;
  std::vector<Element> children;

  // Leaves.
  std::string text;
  // Everything else most elements never set, allocated on first use so a
  // frame of thousands of plain boxes stays cheap to build and drop.
  std::unique_ptr<ElementExtras> extras;
  ElementExtras& mut() {
    if (!extras) extras = std::make_unique<ElementExtras>();
    return *extras;
  }
  const ElementExtras& ex() const { return extras ? *extras : kNoExtras; }

  // Painted from state the window keeps (hover, press, drags over it).
  bool state_styled() const {
    if (!extras) return false;
    const ElementExtras& x = *extras;
    return x.hover || x.active || !x.group_hover.empty() || x.drag_over ||
           !x.drag_over_typed.empty();
  }

  bool interactive() const {
    if (style.cursor || style.overflow_x == Overflow::Scroll ||
        style.overflow_y == Overflow::Scroll)
      return true;
    if (!extras) return false;
    const ElementExtras& x = *extras;
    return x.on_click || !x.mouse_down.empty() || !x.mouse_up.empty() || x.mouse_move ||
           x.drag_move || x.scroll_wheel || x.mouse_enter || x.mouse_leave || x.hover || x.active ||
           !x.group.empty() || x.tooltip || x.occlude || x.focus || x.drop_files || x.drag_source ||
           !x.drops.empty();
  }
};

}  // namespace tarv::ui
