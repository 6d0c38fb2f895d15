#pragma once
// Window internals: the frame (element tree, layout, per-node data), the
// state kept across frames, and event dispatch.

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "element_data.hpp"
#include "painter.hpp"
#include "tarv/ui/canvas_repaint.hpp"
#include "tarv/ui/layout.hpp"
#include "tarv/ui/window.hpp"

namespace tarv::ui {

class Surface;
struct ViewCache;

struct FrameNode {
  ElementData* data = nullptr;
  std::int32_t parent = -1;
  std::int32_t end = 0;   // one past the last descendant
  std::uint64_t key = 0;  // stable across frames: ids and child positions
  Bounds clip;            // what clipping ancestors leave visible
  Bounds extent;          // what the subtree may paint over
  bool hidden = false;    // invisible, or inside an invisible ancestor
  ResolvedText text;
  ShapedText shaped;
  ShapedText unwrapped;                // the one-line layout, kept to skip cache lookups
  std::uint32_t child_index = 0;       // among its parent's children, for keys
  std::uint64_t view = 0;              // the innermost cached view holding it (0: none)
  ViewCache* view_root = nullptr;      // set on the first node of a cached view
  std::uint64_t image_generation = 0;  // images: which decoding it showed
  bool scrollbar = false;              // scrolling elements: the overlay thumb shows
  bool focus_within = false;           // it or a descendant holds the focus
};

// A keyed canvas's painting, kept between frames: painted again only in
// the bands its view reports dirty (or whole when its key changed without
// any), blitted otherwise.
struct CanvasPicture {
  QImage image;
  std::uint64_t key = 0;  // the paint key it shows once the pending bands are painted
  Size size;
  std::vector<Bounds> pending;  // canvas coordinates, painted at the next paint
  bool whole = true;            // the next paint repaints all of it
  std::uint64_t seen_in = 0;    // the last frame that held the canvas
};

// A window-wide key listener and the phase it listens in.
struct WindowKeyListener {
  DispatchPhase phase;
  std::function<void(const KeyDownEvent&, Window&)> fn;
};

// A cached view's elements as last rendered, with what they were rendered
// under and their layout memo. Frames that use it hold it, so its elements
// and listeners live while any frame points at them.
struct ViewCache {
  std::uint64_t entity = 0;
  std::uint64_t parent_view = 0;  // the cached view it was rendered inside (0: none)
  bool stale = false;             // notified since it was rendered
  std::uint64_t inputs = 0;       // what its parent drew it from
  std::string inputs_text;        // a part's inputs (see cached_part)
  bool inner_stale = false;       // a view placed inside it was notified
  std::uint64_t used_in = 0;      // the frame that placed it last
  TextStyle inherited;
  bool hidden = false;
  std::vector<std::unique_ptr<ElementData>> owned;
  std::vector<std::shared_ptr<ViewCache>> nested;  // cached views placed inside it
  // Its nodes, first the root: parents and ends relative to the root
  // (the root's parent is -1).
  std::vector<FrameNode> nodes;
  // Until then: the frame that rendered it and its first node there.
  const struct Frame* source = nullptr;
  std::uint64_t source_serial = 0;
  std::int32_t source_first = -1;
  LayoutMemo memo;
  std::uint64_t rendered_in = 0;  // the frame that rendered it
  // The frame whose build ran its render (`rendered_in` also moves when
  // views inside it render again and its nodes are taken anew).
  std::uint64_t rendered_afresh_in = 0;
  // Read the window's focus or activation while rendering: only such views
  // render again when those change (others get focus through styles).
  bool reads_focus = false, reads_active = false;
  // Entities whose views it drew inline (view(), not cached_view()): their
  // notifications change what it shows, so they make it render again.
  std::vector<std::uint64_t> inline_views;
  // The window-wide listeners its render registered (a drag's moves and
  // release, keys): a frame that places it again without rendering it
  // hears them too, or a frame built for a view inside it would drop them.
  std::vector<std::function<void(const MouseMoveEvent&, Window&)>> window_mouse_move;
  std::vector<std::function<void(const MouseUpEvent&, Window&)>> window_mouse_up;
  std::vector<WindowKeyListener> window_key_down;
  // Its painting, kept as a picture once it is placed again unchanged:
  // the picture's window position and the root's offset inside it.
  std::optional<bool> layerable;
  QImage layer;
  Point layer_at, root_in_layer;
};

struct Frame {
  std::uint64_t serial = 0;
  std::vector<std::unique_ptr<ElementData>> owned;  // keeps listeners alive
  std::vector<std::shared_ptr<ViewCache>> views;    // the cached views placed
  // Views rendered afresh inside kept ones replace their old caches, whose
  // elements the previous frame may still use while this one is built.
  std::vector<std::shared_ptr<ViewCache>> replaced;
  std::vector<FrameNode> nodes;
  LayoutTree layout;
  std::vector<std::int32_t> tab_stops;
  std::int32_t user_root = 0;                // the root view's element, under the window chrome
  std::int32_t drag_preview = -1;            // the drag preview's subtree, never hit
  Bounds damage;                             // what changed since the previous frame (their union)
  std::vector<Bounds> damage_rects;          // the same as a few separate boxes
  std::vector<std::int32_t> anchored;        // popovers, painted and hit last
  std::vector<std::int32_t> keyed_canvases;  // canvases with a paint key, by node
  std::uint64_t hover_epoch = 0;             // the window's when the frame was built
  // The hover and press the frame painted its state styles with.
  std::vector<std::uint64_t> hover_chain;
  std::vector<std::uint64_t> pressed_chain;
  bool pressed = false;
  // And the drag styles: the outside drag's target, the window drag's type
  // and target.
  std::uint64_t drop_target = 0;
  std::optional<std::type_index> drag_type;
  std::uint64_t drag_target = 0;
  std::uint64_t focus_epoch = 0;
  std::uint64_t focused = 0;  // the window's focus and whether it shows, when built
  bool focus_visible = false;
  std::vector<std::function<void(const MouseMoveEvent&, Window&)>> window_mouse_move;
  std::vector<std::function<void(const MouseUpEvent&, Window&)>> window_mouse_up;
  using KeyListener = WindowKeyListener;
  std::vector<KeyListener> window_key_down;
  struct Input {
    std::uint64_t focus = 0;
    std::shared_ptr<InputHandler> handler;
    Bounds bounds;
  } input;
  // Cursors of regions inside an element (links in text), registered in
  // prepaint by the node then being prepainted.
  struct CursorRegion {
    std::uint64_t owner = 0;
    Bounds bounds;
    Cursor cursor = Cursor::Arrow;
  };
  std::vector<CursorRegion> cursor_regions;
  std::uint64_t prepainting = 0;  // the node whose prepaint runs now
};

struct Window::Impl {
  Window& self;
  App& app;
  std::uint64_t id;
  std::function<Element(Window&)> root;
  std::unique_ptr<Surface> surface;
  std::string title;
  int badge = 0;
  float rem = 16;
  Size size{800, 600};
  bool active = false;
  bool dirty = true;
  // Test mode: a frame was asked for since the last one was painted (the
  // first by the window's showing), as a platform's update request is.
  bool frame_asked = true;
  bool removed = false;
  bool painted_once = false;  // the backing store holds a whole frame
  // Test mode: the entities of the cached views frames rendered afresh
  // (not placed again as they were), in order, until a test takes them.
  std::vector<std::uint64_t> rendered_views;
  // The damage of frames built since the backing store was last marked for
  // painting: a frame built outside painting (a picture taken) is painted
  // with the next one.
  // Test mode: canvases painted again without a frame, painted into the
  // backing store at the next draw.
  std::vector<Bounds> unpainted;
  bool translucent = false;           // the surface has an alpha channel
  bool building = false;              // inside build_frame
  bool asked_while_building = false;  // refreshed while build_frame ran

  std::unique_ptr<Frame> frame;
  std::unique_ptr<Frame> prev_frame;  // while the next frame is built
  // Cached views by entity, and what they were all rendered under: when
  // any of that changes, every view renders again.
  std::unordered_map<std::uint64_t, std::shared_ptr<ViewCache>> views;
  struct ViewInputs {
    Size size;
    float rem = 0;
    int appearance = -1;
    friend bool operator==(const ViewInputs&, const ViewInputs&) = default;
  } view_inputs;
  // While a frame is built: where elements go and the view being rendered.
  std::vector<std::unique_ptr<ElementData>>* element_sink = nullptr;
  ViewCache* rendering_view = nullptr;
  ViewCache* reading_view = nullptr;  // the cached view whose render runs now
  bool painting_layer = false;
  PaintCache paint_cache;

  // Across frames.
  Point mouse{-1, -1};
  bool mouse_inside = false;
  Modifiers modifiers;
  std::vector<std::uint64_t> hover_chain;  // keys, leaf first
  std::vector<std::uint64_t> pressed_chain;
  std::optional<MouseButton> pressed_button;
  std::uint64_t drag_key = 0;
  MouseDownEvent last_down;
  double last_down_at = -1e9;
  int click_count = 0;
  std::uint64_t focused = 0;
  bool focus_visible = false;
  std::optional<std::uint64_t> pending_focus;
  std::unordered_map<std::uint64_t, Point> scroll_offsets;
  bool composing = false;
  bool propagation_stopped = false;
  // A mouse-down listener asked that this press move no focus.
  bool focus_kept = false;
  // Tooltip: the element waited on and whether it shows.
  std::uint64_t tooltip_key = 0;
  bool tooltip_shown = false;
  Point tooltip_at;
  Timer tooltip_timer;
  // In-window menu bar.
  int open_menu = -1;
  // Open menus, outermost first: the bar's dropdown or a context menu, then
  // submenus. Entries of both kinds share one form.
  struct MenuLevel {
    std::vector<ContextMenuItem> items;
    int highlight = -1;
    Point at;                         // the window point its top left goes to
    bool placed = false;              // `at` is known (submenus learn it from a frame)
    Anchor corner = Anchor::TopLeft;  // the corner of the menu put at `at`
  };
  std::vector<MenuLevel> menu_levels;
  bool context_menu = false;
  std::optional<Point> context_point;
  void open_bar_menu(int index, bool highlight_first);
  void open_submenu(std::size_t level);
  void activate_menu_item(std::size_t level, int index);
  bool menu_key(const KeyDownEvent& ev);
  void close_all_menus();
  Element menu_popups();
  void on_next_frame_place(std::size_t level);
  // In-window prompts, the oldest shown.
  struct OpenPrompt {
    Prompt prompt;
    std::function<void(std::optional<std::size_t>)> done;
    int focus = 0;  // the answer enter chooses
  };
  std::deque<OpenPrompt> prompts;
  Element prompt_overlay();
  bool prompt_key(const KeyDownEvent& ev);
  void answer_prompt(std::optional<std::size_t> answer);
  std::uint64_t drop_target = 0;  // element under an outside drag of files
  // Internal drags: the pressed element that may start one, and the drag.
  std::uint64_t drag_candidate = 0;
  Point drag_from;
  struct ActiveDrag {
    std::type_index type;
    std::shared_ptr<const void> payload;
    DragPreview preview;
    Point grab;  // the pointer inside the source when the drag began
    Point position;
    std::function<DragOutData()> out;
  };
  std::optional<ActiveDrag> drag;
  std::uint64_t drag_target = 0;       // the element that would take a drop
  std::vector<DragOutData> drags_out;  // handed to the platform (kept in test mode)
  // Accessibility interfaces made for elements, by element key (Qt ids).
  std::unordered_map<std::uint64_t, unsigned> accessible_ids;
  // Bumped by every frame and by every change of hover or press, so the
  // damage of canvases and state-styled elements is never missed.
  std::uint64_t frame_serial = 0;
  std::uint64_t hover_epoch = 0;
  std::uint64_t focus_epoch = 0;
  std::unordered_map<std::uint64_t, CanvasPicture> canvas_pictures;  // by node key
  // Test mode: the window's backing store, painted with each frame's damage
  // as a real window paints it, and how often each canvas was painted.
  QImage test_backing;
  float test_scale = 0;  // test mode: paint at this device pixel ratio (0: the screen's)

  std::vector<std::function<void(Window&)>> next_frame;
  std::vector<std::function<void(Window&, bool)>> activation_observers;
  std::vector<std::function<void(Window&)>> bounds_observers;
  std::vector<std::function<void(Window&)>> focus_observers;
  std::function<bool(Window&)> close_handler;

  Impl(Window& w, App& a, std::uint64_t i);
  ~Impl();

  // Frames.
  void build_frame();
  void note_unpainted();
  Element wrap_root(Element user);
  void flatten(Element& e, std::int32_t parent, std::uint64_t parent_key, std::size_t child_index,
               const TextStyle& inherited, bool hidden);
  void flatten_view(Element& e, std::int32_t parent, std::uint64_t parent_key,
                    std::size_t child_index, const TextStyle& inherited, bool hidden);
  void flatten_view_source(std::unique_ptr<ElementData> source, std::int32_t parent,
                           std::uint64_t parent_key, std::size_t child_index,
                           const TextStyle& inherited, bool hidden);
  void place_cached(ViewCache& c, std::int32_t parent, std::uint64_t parent_key,
                    std::size_t child_index);
  // A kept view whose nested view was notified: the nested view renders
  // again in its place, the rest is copied.
  void render_nested_again(ViewCache& outer, ViewCache& old, std::int32_t parent,
                           std::uint64_t parent_key, std::size_t child_index);
  void setup_layout_node(std::int32_t idx);
  void mark_placed(const std::shared_ptr<ViewCache>& c);
  void replay_window_listeners(const ViewCache& c);
  bool materialize(ViewCache& c);
  // An entity notified (0: a global): its cached view and the cached views
  // around it render again.
  void view_notified(std::uint64_t entity);
  void mark_view_stale(std::uint64_t entity);
  void invalidate_views() { views.clear(); }
  void after_layout();
  void compute_damage();
  void compute_extents();
  // Node i of this frame against node j of the previous one.
  bool paints_differently(const Frame& prev, std::size_t i, std::size_t j) const;
  bool state_style_changed(const Frame& prev, std::size_t i, std::size_t j) const;
  void place_anchored();
  void forget_gone_accessibles();
  void prepaint();
  void paint(QPainter& p, Bounds clip);
  void paint_node(PaintContext& cx, std::int32_t i, float opacity);
  bool paint_layer(PaintContext& cx, std::int32_t i);
  void paint_canvas(PaintContext& cx, std::int32_t i);
  bool shows_focus_ring(const FrameNode& n) const;
  void paint_focus_ring(PaintContext& cx, Bounds b, Corners r);
  void paint_scrollbar(PaintContext& cx, std::int32_t i);
  // Overlay scrollbars show while the pointer is over their element and
  // for a moment after it scrolled.
  void mark_scrollbars();
  void mark_focus_within();
  std::unordered_map<std::uint64_t, double> scrollbar_until;  // by node key, clock ms
  // An overlay thumb held by the pointer: the scrolling node, the axis, and
  // where the press and the offset were when it began.
  struct ThumbDrag {
    std::uint64_t key = 0;
    bool vertical = true;
    float from = 0, offset = 0;
  };
  std::optional<ThumbDrag> thumb_drag;
  // A press on a shown overlay thumb starts dragging it; true when it did.
  bool press_thumb(Point at);
  void move_thumb(Point at);
  // A scrolling node's new offset, kept where the node keeps it.
  void set_scroll_offset(std::int32_t node, Point offset);
  Timer scrollbar_timer;
  void track_canvas_pictures();
  void paint_damage_offscreen();
  // Paints a keyed canvas of the frame shown again (see repaint_canvas);
  // false when this window cannot.
  bool repaint_canvas(const ElementId& canvas, const std::function<CanvasChange()>& change);
  void paint_unpainted_offscreen();
  qreal device_ratio() const;
  // The window's focus or activation changed: views that read it render again.
  void focus_changed();
  // A decoded image arrived: windows showing it lay out and paint again.
  void image_landed(const std::string& path);
  void activation_changed();
  void note_reads_focus() const {
    if (reading_view) reading_view->reads_focus = true;
  }
  void note_reads_active() const {
    if (reading_view) reading_view->reads_active = true;
  }
  void note_inline_view(std::uint64_t entity) const {
    if (!reading_view || reading_view->entity == entity) return;
    auto& seen = reading_view->inline_views;
    if (std::find(seen.begin(), seen.end(), entity) == seen.end()) seen.push_back(entity);
  }
  bool covered_by_opaque_box(Bounds clip) const;
  QImage render_image();

  // Hits.
  std::int32_t hit_test(Point p) const;
  std::vector<std::int32_t> chain_at(Point p) const;  // leaf first
  std::int32_t node_by_key(std::uint64_t key) const;
  std::vector<std::int32_t> focus_path() const;  // focused leaf first, then ancestors
  std::int32_t focused_node() const;
  bool in_chain(const std::vector<std::uint64_t>& chain, std::uint64_t key) const;

  // Events.
  void mouse_down(const MouseDownEvent& ev);
  void mouse_up(const MouseUpEvent& ev);
  void mouse_move(const MouseMoveEvent& ev);
  void mouse_leave();
  // Outside drags of files: returns whether the point accepts a drop.
  bool drag_files_to(Point p);
  void drag_files_left();
  void start_drag(std::int32_t source, Point at);
  void move_drag(const MouseMoveEvent& ev);
  void end_drag(Point at, bool drop);
  void drag_out_of_window();
  bool drop_files_at(Point p, const std::vector<std::string>& paths);
  void scroll_wheel(const ScrollWheelEvent& ev);
  bool key_down(const KeyDownEvent& ev);
  void set_modifiers(Modifiers m);
  bool dispatch_action(const std::string& action);
  void set_focus(std::uint64_t id, bool visible);
  void update_hover();
  void refresh();
  void apply_cursor();

  // What the platform input method was last told: it hears of every
  // change of focus, caret, preedit and caret geometry after a frame.
  struct ImeState {
    bool enabled = false;
    std::uint64_t focus = 0;
    InputHandler::Selection selection;
    std::optional<InputHandler::Range> marked;
    Bounds caret, item;
    friend bool operator==(const ImeState&, const ImeState&) = default;
  } ime_told;
  void update_input_method();
  ImeState ime_state() const;

  // Input method (UTF-16 at this boundary).
  std::shared_ptr<InputHandler> input_handler() const;
  void ime_commit(const std::string& commit, const std::string& preedit, int cursor,
                  std::optional<InputHandler::Range> replace);
};

std::uint64_t mix_key(std::uint64_t parent, const ElementId& id, std::size_t child_index);

}  // namespace tarv::ui
