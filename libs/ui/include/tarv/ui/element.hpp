#pragma once
// Elements: the tree a view renders each frame. A div is a flex box with a
// style, children, listeners and state keyed by its id; text, SVG icons and
// canvases are leaves. Builders chain on temporaries:
//   div().id("row").flex_row().gap(px(4)).p(px(8)).child(text("名称"))

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "tarv/ui/input.hpp"
#include "tarv/ui/style.hpp"

namespace tarv::ui {

class Window;
class PaintContext;
class FocusHandle;
class ScrollHandle;

struct ElementId {
  std::string name;
  std::optional<std::int64_t> number;
  ElementId() = default;
  ElementId(const char* n) : name(n) {}
  ElementId(std::string n) : name(std::move(n)) {}
  ElementId(std::string n, std::int64_t i) : name(std::move(n)), number(i) {}
  bool empty() const { return name.empty() && !number; }
  std::string text() const { return number ? name + "-" + std::to_string(*number) : name; }
  friend bool operator==(const ElementId&, const ElementId&) = default;
};

// Which corner of a popover sits on its anchor point.
enum class Anchor : unsigned char { TopLeft, TopRight, BottomLeft, BottomRight };

enum class Role : unsigned char { None, Button, TabList, Tab, Menu, MenuItem, Dialog, Text, Group };

// A run of text styling over `len` UTF-8 bytes.
struct TextRun {
  std::size_t len = 0;
  TextStyle style;
};

using StyleFn = std::function<void(Style&)>;

class Element;

// An internal drag: where the pointer is, and the listening element's box.
struct DragMoveEvent {
  Point position;
  Bounds bounds;
  Modifiers modifiers;
};
// What renders under the pointer while a drag lasts; made once per drag.
using DragPreview = std::function<Element(Window&)>;
// What other programs get when an internal drag leaves the window.
struct DragOutData {
  std::string text;                // text/plain
  std::vector<std::string> paths;  // local files, as text/uri-list
};

struct ElementData;

class Element {
 public:
  Element();
  explicit Element(std::unique_ptr<ElementData> d);
  Element(Element&&) noexcept;
  Element& operator=(Element&&) noexcept;
  ~Element();
  ElementData& data() { return *d_; }
  const ElementData& data() const { return *d_; }
  std::unique_ptr<ElementData> release();

  Element&& id(ElementId v) &&;
  Element&& style(StyleFn f) &&;

  // Flex layout.
  Element&& flex_row() &&;
  Element&& flex_col() &&;
  Element&& flex_wrap() &&;
  Element&& flex_grow(float g = 1) &&;
  Element&& flex_shrink(float s = 1) &&;
  Element&& flex_shrink_0() &&;
  Element&& flex_basis(Length l) &&;
  Element&& flex_1() &&;  // grow 1, shrink 1, basis 0
  Element&& w(Length l) &&;
  Element&& h(Length l) &&;
  Element&& size(Length l) &&;
  Element&& w_full() &&;
  Element&& h_full() &&;
  Element&& size_full() &&;
  Element&& min_w(Length l) &&;
  Element&& min_h(Length l) &&;
  Element&& max_w(Length l) &&;
  Element&& max_h(Length l) &&;
  Element&& gap(Length l) &&;
  Element&& gap_x(Length l) &&;
  Element&& gap_y(Length l) &&;
  Element&& p(Length l) &&;
  Element&& p_x(Length l) &&;
  Element&& p_y(Length l) &&;
  Element&& pt(Length l) &&;
  Element&& pr(Length l) &&;
  Element&& pb(Length l) &&;
  Element&& pl(Length l) &&;
  Element&& m(Length l) &&;
  Element&& m_x(Length l) &&;
  Element&& m_y(Length l) &&;
  Element&& mt(Length l) &&;
  Element&& mr(Length l) &&;
  Element&& mb(Length l) &&;
  Element&& ml(Length l) &&;
  Element&& ml_auto() &&;
  Element&& mr_auto() &&;
  Element&& items_start() &&;
  Element&& items_center() &&;
  Element&& items_end() &&;
  Element&& items_baseline() &&;
  Element&& justify_start() &&;
  Element&& justify_center() &&;
  Element&& justify_end() &&;
  Element&& justify_between() &&;
  Element&& self_start() &&;
  Element&& self_center() &&;
  Element&& self_end() &&;
  Element&& relative() &&;
  Element&& absolute() &&;
  Element&& top(Length l) &&;
  Element&& right(Length l) &&;
  Element&& bottom(Length l) &&;
  Element&& left(Length l) &&;
  Element&& inset_0() &&;
  Element&& overflow_hidden() &&;
  Element&& overflow_x_scroll() &&;
  Element&& overflow_y_scroll() &&;
  Element&& overflow_scroll() &&;
  Element&& track_scroll(const ScrollHandle& h) &&;
  // The element draws its own scrollbar: the layer adds none of its own.
  Element&& own_scrollbar() &&;
  Element&& hidden() &&;     // takes no space
  Element&& invisible() &&;  // keeps its space

  // Paint.
  Element&& bg(Rgba c) &&;
  Element&& border(float w) &&;
  Element&& border_t(float w) &&;
  Element&& border_r(float w) &&;
  Element&& border_b(float w) &&;
  Element&& border_l(float w) &&;
  Element&& border_color(Rgba c) &&;
  Element&& rounded(float r) &&;  // 9999: pill
  Element&& rounded_corners(Corners c) &&;
  Element&& shadow(std::vector<BoxShadow> s) &&;
  Element&& opacity(float o) &&;
  Element&& cursor(Cursor c) &&;
  Element&& cursor_pointer() &&;

  // Inherited text.
  Element&& text_color(Rgba c) &&;
  Element&& text_size(Length l) &&;
  Element&& font_weight(int w) &&;
  Element&& italic() &&;
  Element&& font_family(std::string f) &&;
  Element&& line_height(Length l) &&;
  Element&& whitespace_nowrap() &&;
  Element&& text_ellipsis() &&;
  Element&& line_clamp(int lines) &&;
  Element&& underline(Underline u) &&;
  Element&& line_through() &&;

  // State styles.
  Element&& hover(StyleFn f) &&;
  Element&& active(StyleFn f) &&;
  Element&& focus_visible(StyleFn f) &&;
  // While the element's own focus handle is focused (by mouse or keys), and
  // while it or anything inside it is: how a cached view shows focus
  // without rendering again.
  Element&& focused_style(StyleFn f) &&;
  Element&& focus_within_style(StyleFn f) &&;
  Element&& group(std::string name) &&;
  Element&& group_hover(std::string group, StyleFn f) &&;

  // Listeners. Mouse and key listeners run in the bubble phase unless
  // named capture_.
  Element&& on_click(std::function<void(const ClickEvent&, Window&)> f) &&;
  Element&& on_mouse_down(MouseButton b, std::function<void(const MouseDownEvent&, Window&)> f) &&;
  Element&& capture_mouse_down(MouseButton b,
                               std::function<void(const MouseDownEvent&, Window&)> f) &&;
  Element&& on_mouse_up(MouseButton b, std::function<void(const MouseUpEvent&, Window&)> f) &&;
  Element&& on_mouse_down_out(std::function<void(const MouseDownEvent&, Window&)> f) &&;
  Element&& on_mouse_move(std::function<void(const MouseMoveEvent&, Window&)> f) &&;
  // Moves while a button pressed on this element is held, wherever the pointer is.
  Element&& on_drag_move(std::function<void(const MouseMoveEvent&, Bounds, Window&)> f) &&;
  // The pointer comes onto the element (or a descendant) and leaves it.
  Element&& on_mouse_enter(std::function<void(Window&)> f) &&;
  Element&& on_mouse_leave(std::function<void(Window&)> f) &&;
  Element&& on_scroll_wheel(std::function<void(const ScrollWheelEvent&, Window&)> f) &&;
  Element&& on_key_down(std::function<void(const KeyDownEvent&, Window&)> f) &&;
  Element&& capture_key_down(std::function<void(const KeyDownEvent&, Window&)> f) &&;
  Element&& on_action(std::string action, std::function<void(Window&)> f) &&;
  // Any change of the held modifiers, wherever the focus is.
  Element&& on_modifiers_changed(std::function<void(const ModifiersChangedEvent&, Window&)> f) &&;
  Element&& key_context(std::string ctx) &&;
  Element&& track_focus(const FocusHandle& h) &&;
  Element&& tab_stop(bool stop = true) &&;
  Element&& tab_index(int i) &&;
  // A focused tab stop reached by the keyboard shows the theme's focus
  // ring 2 px outside its box; off for elements that show focus otherwise.
  Element&& focus_ring(bool shown) &&;
  Element&& tooltip(std::string text) &&;
  Element&& tooltip(std::function<Element()> build) &&;
  Element&& occlude() &&;
  // Files and folders dropped from outside the window (local paths), and
  // the style while such a drag is over the element.
  // After each layout, before painting: the element's box in the window.
  Element&& on_layout(std::function<void(Bounds, Window&)> f) &&;
  Element&& on_drop_files(std::function<void(const std::vector<std::string>&, Window&)> f) &&;
  Element&& drag_over(StyleFn f) &&;
  Element&& stop_mouse_propagation() &&;

  // Internal drag and drop of typed payloads. A press that moves a few
  // pixels starts a drag of `payload`; `preview` is asked once for what
  // follows the pointer. Drag-move listeners of the type hear every move
  // with their own bounds; the innermost element under the pointer with a
  // drop listener of the type takes the drop and shows its drag-over style.
  template <class T>
  Element&& on_drag(T payload, std::function<DragPreview(const T&, Window&)> preview) && {
    return std::move(*this).on_drag_any(typeid(T), std::make_shared<const T>(std::move(payload)),
                                        [preview = std::move(preview)](const void* p, Window& w) {
                                          return preview(*static_cast<const T*>(p), w);
                                        });
  }
  template <class T>
  Element&& on_drag_move(std::function<void(const DragMoveEvent&, const T&, Window&)> f) && {
    return std::move(*this).on_drag_move_any(
        typeid(T), [f = std::move(f)](const DragMoveEvent& e, const void* p, Window& w) {
          f(e, *static_cast<const T*>(p), w);
        });
  }
  template <class T>
  Element&& on_drop(std::function<void(const T&, Window&)> f) && {
    return std::move(*this).on_drop_any(typeid(T), [f = std::move(f)](const void* p, Window& w) {
      f(*static_cast<const T*>(p), w);
    });
  }
  template <class T>
  Element&& drag_over(StyleFn f) && {
    return std::move(*this).drag_over_any(typeid(T), std::move(f));
  }
  // Every end of a drag of the type, wherever it is: dropped (after the
  // drop listener), released where nothing takes it, cancelled, or handed
  // to the platform past the window's edge. Kept with the element, so a
  // cached view hears it without rendering again.
  template <class T>
  Element&& on_drag_end(std::function<void(const T&, Window&)> f) && {
    return std::move(*this).on_drag_end_any(
        typeid(T),
        [f = std::move(f)](const void* p, Window& w) { f(*static_cast<const T*>(p), w); });
  }
  // Dragged past the window's edge, the drag becomes the platform's with
  // this data (other programs take it); inside, it stays internal.
  Element&& drag_out(std::function<DragOutData()> f) &&;

  Element&& on_drag_any(std::type_index type, std::shared_ptr<const void> payload,
                        std::function<DragPreview(const void*, Window&)> preview) &&;
  Element&& on_drag_move_any(std::type_index type,
                             std::function<void(const DragMoveEvent&, const void*, Window&)> f) &&;
  Element&& on_drop_any(std::type_index type, std::function<void(const void*, Window&)> f) &&;
  Element&& drag_over_any(std::type_index type, StyleFn f) &&;
  Element&& on_drag_end_any(std::type_index type, std::function<void(const void*, Window&)> f) &&;

  // Accessibility.
  Element&& role(Role r) &&;
  Element&& aria_label(std::string label) &&;
  Element&& aria_selected(bool v) &&;
  Element&& aria_expanded(bool v) &&;

  // A popover: laid out at its own size, placed with `corner` on a window
  // point, moved to stay inside the window, painted and hit above the rest.
  // Placed with `corner` at a window point, moved back inside the window
  // when it would cross an edge, keeping `margin` from every edge.
  Element&& anchored(Point window_point, Anchor corner = Anchor::TopLeft, float margin = 0) &&;

  // Canvases: what the painting depends on. While the key and the
  // canvas's box stay the same, the window keeps the canvas's picture and
  // never calls its paint again (a hover elsewhere, a frame of another
  // view). When the key changes, only the rectangles reported by
  // dirty_rects (canvas coordinates: 0,0 is the canvas's top left) are
  // painted again, or the whole canvas when none (or an empty list) were
  // reported; the picture is clipped to the canvas's box; paint sees
  // the band as its visible clip. A canvas without a key repaints whenever
  // its view renders again.
  Element&& paint_key(std::uint64_t key) &&;
  Element&& dirty_rects(std::vector<Bounds> rects) &&;
  // A keyed canvas whose paint covers every pixel of its box with opaque
  // colour, except inside rounded corners of this radius. Its picture is
  // then not cleared before a band is painted again, only the corners are
  // (a full-size pass saved per repaint). Ignored while the box does not
  // sit on whole device pixels.
  Element&& opaque_canvas(float corner_radius) &&;

  Element&& child(Element c) &&;
  Element&& children(std::vector<Element> cs) &&;
  Element&& when(bool cond, std::function<Element(Element)> f) &&;

 private:
  std::unique_ptr<ElementData> d_;
};

Element div();
Element text(std::string s);
// Text with runs; runs past the end are ignored, gaps use the inherited style.
Element styled_text(std::string s, std::vector<TextRun> runs);
// An SVG icon from the application's assets (or raw SVG bytes when the
// text starts with "<"), tinted with the inherited text colour.
Element svg(std::string path_or_bytes);
// An image file (PNG, JPEG, GIF, BMP, ICO, SVG...), decoded off the UI
// thread on first use and kept by the app. It shows at its own size, or
// scaled down to fit the element's size without enlarging; nothing while
// it loads; `fallback` when it cannot be read.
Element img(std::string path, std::function<Element()> fallback = nullptr);
// Keeps the decoded pictures loaded through it while it lives, beyond the
// app's bounded cache: a view that owns one does not decode its pictures
// again when it shows them again (another tab, then back). Copies share.
struct ImageHold;
class ImageCache {
 public:
  ImageCache();
  std::size_t size() const;

 private:
  friend struct ImageCacheAccess;
  std::shared_ptr<ImageHold> hold_;
};
// An image file loaded through `cache`, showing `loading` until it is
// decoded and `fallback` when it cannot be read.
Element img(std::string path, const ImageCache& cache, std::function<Element()> loading,
            std::function<Element()> fallback);
// The same from encoded bytes in memory (a QR code, a pasted picture).
// An image with a width and height in px decodes at that box's device size.
Element img_bytes(std::string bytes, std::function<Element()> fallback = nullptr);
// The same for bytes a view keeps: nothing is copied or hashed per frame;
// `key` names the content (equal keys must mean equal bytes).
Element img_bytes(std::shared_ptr<const std::string> bytes, std::string_view key,
                  std::function<Element()> fallback = nullptr);
// Decoding a picture larger than this once decoded (at the size it shows)
// fails and shows the fallback: a small crafted file cannot make the app
// allocate gigabytes. 64 megapixels of 4 bytes.
inline constexpr std::uint64_t max_decoded_image_bytes = 256ull * 1024 * 1024;
// A view's elements that the window keeps between frames: `render` runs
// again only after `entity` notifies or the window is refreshed as a whole
// (size, root text size, appearance, focus, activation); otherwise the
// elements, their layout and their shaped text are reused. See
// cached_view() in app.hpp.
Element cached_view_element(std::uint64_t entity, std::function<Element(Window&)> render,
                            std::uint64_t inputs = 0);
// A part of a view kept between frames by what it is drawn from, with no
// entity of its own: `render` runs only when `inputs` differ from those it
// was last rendered with (compared whole) or the window is refreshed as a
// whole; otherwise the part's elements, layout and shaped text are placed
// again, so a view rendering again rebuilds only the parts that changed.
// `key` names the part within the window (a row's id); `inputs` must hold
// everything `render` reads, and `render` must own what it captures.
Element cached_part(std::string_view key, std::string inputs,
                    std::function<Element(Window&)> render);
// The views map key of a part: never an entity's (those count up from 1).
std::uint64_t part_key(std::string_view key);
// A canvas: prepaint after layout, paint with the painter.
Element canvas(std::function<void(Bounds, Window&)> prepaint,
               std::function<void(Bounds, PaintContext&, Window&)> paint);
// The same with a paint key (see Element::paint_key).
Element canvas(std::uint64_t paint_key, std::function<void(Bounds, Window&)> prepaint,
               std::function<void(Bounds, PaintContext&, Window&)> paint);

}  // namespace tarv::ui
