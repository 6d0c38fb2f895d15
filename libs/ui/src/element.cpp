// Element builders. Each sets one thing and hands the element on.
#include "element_data.hpp"

namespace tarv::ui {

Element::Element() : d_(std::make_unique<ElementData>()) {}
Element::Element(std::unique_ptr<ElementData> d) : d_(std::move(d)) {}
Element::Element(Element&&) noexcept = default;
Element& Element::operator=(Element&&) noexcept = default;
Element::~Element() = default;
std::unique_ptr<ElementData> Element::release() { return std::move(d_); }

Element&& Element::id(ElementId v) && {
  d_->id = std::move(v);
  return std::move(*this);
}

Element&& Element::style(StyleFn f) && {
  f(d_->style);
  return std::move(*this);
}

Element&& Element::flex_row() && {
  d_->style.direction = FlexDirection::Row;
  return std::move(*this);
}

Element&& Element::flex_col() && {
  d_->style.direction = FlexDirection::Column;
  return std::move(*this);
}

Element&& Element::flex_wrap() && {
  d_->style.wrap = FlexWrap::Wrap;
  return std::move(*this);
}

Element&& Element::flex_grow(float g) && {
  d_->style.grow = g;
  return std::move(*this);
}

Element&& Element::flex_shrink(float s) && {
  d_->style.shrink = s;
  return std::move(*this);
}

Element&& Element::flex_shrink_0() && {
  d_->style.shrink = 0;
  return std::move(*this);
}

Element&& Element::flex_basis(Length l) && {
  d_->style.basis = l;
  return std::move(*this);
}

Element&& Element::flex_1() && {
  d_->style.grow = 1;
  d_->style.shrink = 1;
  d_->style.basis = px(0);
  return std::move(*this);
}

Element&& Element::w(Length l) && {
  d_->style.width = l;
  return std::move(*this);
}

Element&& Element::h(Length l) && {
  d_->style.height = l;
  return std::move(*this);
}

Element&& Element::size(Length l) && {
  d_->style.width = l;
  d_->style.height = l;
  return std::move(*this);
}

Element&& Element::w_full() && {
  d_->style.width = full();
  return std::move(*this);
}

Element&& Element::h_full() && {
  d_->style.height = full();
  return std::move(*this);
}

Element&& Element::size_full() && {
  d_->style.width = full();
  d_->style.height = full();
  return std::move(*this);
}

Element&& Element::min_w(Length l) && {
  d_->style.min_width = l;
  return std::move(*this);
}

Element&& Element::min_h(Length l) && {
  d_->style.min_height = l;
  return std::move(*this);
}

Element&& Element::max_w(Length l) && {
  d_->style.max_width = l;
  return std::move(*this);
}

Element&& Element::max_h(Length l) && {
  d_->style.max_height = l;
  return std::move(*this);
}

Element&& Element::gap(Length l) && {
  d_->style.column_gap = l;
  d_->style.row_gap = l;
  return std::move(*this);
}

Element&& Element::gap_x(Length l) && {
  d_->style.column_gap = l;
  return std::move(*this);
}

Element&& Element::gap_y(Length l) && {
  d_->style.row_gap = l;
  return std::move(*this);
}

Element&& Element::p(Length l) && {
  d_->style.padding = {l, l, l, l};
  return std::move(*this);
}

Element&& Element::p_x(Length l) && {
  d_->style.padding.left = l;
  d_->style.padding.right = l;
  return std::move(*this);
}

Element&& Element::p_y(Length l) && {
  d_->style.padding.top = l;
  d_->style.padding.bottom = l;
  return std::move(*this);
}

Element&& Element::pt(Length l) && {
  d_->style.padding.top = l;
  return std::move(*this);
}

Element&& Element::pr(Length l) && {
  d_->style.padding.right = l;
  return std::move(*this);
}

Element&& Element::pb(Length l) && {
  d_->style.padding.bottom = l;
  return std::move(*this);
}

Element&& Element::pl(Length l) && {
  d_->style.padding.left = l;
  return std::move(*this);
}

Element&& Element::m(Length l) && {
  d_->style.margin = {l, l, l, l};
  return std::move(*this);
}

Element&& Element::m_x(Length l) && {
  d_->style.margin.left = l;
  d_->style.margin.right = l;
  return std::move(*this);
}

Element&& Element::m_y(Length l) && {
  d_->style.margin.top = l;
  d_->style.margin.bottom = l;
  return std::move(*this);
}

Element&& Element::mt(Length l) && {
  d_->style.margin.top = l;
  return std::move(*this);
}

Element&& Element::mr(Length l) && {
  d_->style.margin.right = l;
  return std::move(*this);
}

Element&& Element::mb(Length l) && {
  d_->style.margin.bottom = l;
  return std::move(*this);
}

Element&& Element::ml(Length l) && {
  d_->style.margin.left = l;
  return std::move(*this);
}

Element&& Element::ml_auto() && {
  d_->style.auto_margin[3] = true;
  return std::move(*this);
}

Element&& Element::mr_auto() && {
  d_->style.auto_margin[1] = true;
  return std::move(*this);
}

Element&& Element::items_start() && {
  d_->style.align_items = Align::Start;
  return std::move(*this);
}

Element&& Element::items_center() && {
  d_->style.align_items = Align::Center;
  return std::move(*this);
}

Element&& Element::items_end() && {
  d_->style.align_items = Align::End;
  return std::move(*this);
}

Element&& Element::items_baseline() && {
  d_->style.align_items = Align::Baseline;
  return std::move(*this);
}

Element&& Element::justify_start() && {
  d_->style.justify = Justify::Start;
  return std::move(*this);
}

Element&& Element::justify_center() && {
  d_->style.justify = Justify::Center;
  return std::move(*this);
}

Element&& Element::justify_end() && {
  d_->style.justify = Justify::End;
  return std::move(*this);
}

Element&& Element::justify_between() && {
  d_->style.justify = Justify::SpaceBetween;
  return std::move(*this);
}

Element&& Element::self_start() && {
  d_->style.align_self = Align::Start;
  return std::move(*this);
}

Element&& Element::self_center() && {
  d_->style.align_self = Align::Center;
  return std::move(*this);
}

Element&& Element::self_end() && {
  d_->style.align_self = Align::End;
  return std::move(*this);
}

Element&& Element::relative() && {
  d_->style.position = Position::Relative;
  return std::move(*this);
}

Element&& Element::absolute() && {
  d_->style.position = Position::Absolute;
  return std::move(*this);
}

Element&& Element::top(Length l) && {
  d_->style.inset.top = l;
  d_->style.inset_set[0] = true;
  return std::move(*this);
}

Element&& Element::right(Length l) && {
  d_->style.inset.right = l;
  d_->style.inset_set[1] = true;
  return std::move(*this);
}

Element&& Element::bottom(Length l) && {
  d_->style.inset.bottom = l;
  d_->style.inset_set[2] = true;
  return std::move(*this);
}

Element&& Element::left(Length l) && {
  d_->style.inset.left = l;
  d_->style.inset_set[3] = true;
  return std::move(*this);
}

Element&& Element::inset_0() && {
  d_->style.inset = {px(0), px(0), px(0), px(0)};
  for (bool& b : d_->style.inset_set) b = true;
  return std::move(*this);
}

Element&& Element::overflow_hidden() && {
  d_->style.overflow_x = d_->style.overflow_y = Overflow::Clip;
  return std::move(*this);
}

Element&& Element::overflow_x_scroll() && {
  d_->style.overflow_x = Overflow::Scroll;
  if (d_->style.overflow_y == Overflow::Visible) d_->style.overflow_y = Overflow::Clip;
  return std::move(*this);
}

Element&& Element::overflow_y_scroll() && {
  d_->style.overflow_y = Overflow::Scroll;
  if (d_->style.overflow_x == Overflow::Visible) d_->style.overflow_x = Overflow::Clip;
  return std::move(*this);
}

Element&& Element::overflow_scroll() && {
  d_->style.overflow_x = d_->style.overflow_y = Overflow::Scroll;
  return std::move(*this);
}

Element&& Element::track_scroll(const ScrollHandle& h) && {
  d_->mut().scroll = h;
  return std::move(*this);
}

Element&& Element::own_scrollbar() && {
  d_->mut().own_scrollbar = true;
  return std::move(*this);
}

Element&& Element::hidden() && {
  d_->style.display = BoxDisplay::None;
  return std::move(*this);
}

Element&& Element::invisible() && {
  d_->style.visibility = Visibility::Hidden;
  return std::move(*this);
}

Element&& Element::bg(Rgba c) && {
  d_->style.background = c;
  return std::move(*this);
}

Element&& Element::border(float w) && {
  d_->style.border_widths = {w, w, w, w};
  return std::move(*this);
}

Element&& Element::border_t(float w) && {
  d_->style.border_widths.top = w;
  return std::move(*this);
}

Element&& Element::border_r(float w) && {
  d_->style.border_widths.right = w;
  return std::move(*this);
}

Element&& Element::border_b(float w) && {
  d_->style.border_widths.bottom = w;
  return std::move(*this);
}

Element&& Element::border_l(float w) && {
  d_->style.border_widths.left = w;
  return std::move(*this);
}

Element&& Element::border_color(Rgba c) && {
  d_->style.border_color = c;
  return std::move(*this);
}

Element&& Element::rounded(float r) && {
  d_->style.radius = {r, r, r, r};
  return std::move(*this);
}

Element&& Element::rounded_corners(Corners c) && {
  d_->style.radius = c;
  return std::move(*this);
}

Element&& Element::shadow(std::vector<BoxShadow> s) && {
  d_->style.shadows = std::move(s);
  return std::move(*this);
}

Element&& Element::opacity(float o) && {
  d_->style.opacity = o;
  return std::move(*this);
}

Element&& Element::cursor(Cursor c) && {
  d_->style.cursor = c;
  return std::move(*this);
}

Element&& Element::cursor_pointer() && {
  d_->style.cursor = Cursor::PointingHand;
  return std::move(*this);
}

Element&& Element::text_color(Rgba c) && {
  d_->style.text.color = c;
  return std::move(*this);
}

Element&& Element::text_size(Length l) && {
  d_->style.text.size = l;
  return std::move(*this);
}

Element&& Element::font_weight(int w) && {
  d_->style.text.weight = w;
  return std::move(*this);
}

Element&& Element::italic() && {
  d_->style.text.italic = true;
  return std::move(*this);
}

Element&& Element::font_family(std::string f) && {
  d_->style.text.family = std::move(f);
  return std::move(*this);
}

Element&& Element::line_height(Length l) && {
  d_->style.text.line_height = l;
  return std::move(*this);
}

Element&& Element::whitespace_nowrap() && {
  d_->style.text.white_space = WhiteSpace::NoWrap;
  return std::move(*this);
}

Element&& Element::text_ellipsis() && {
  d_->style.text.overflow = TextOverflow::Ellipsis;
  d_->style.text.white_space = WhiteSpace::NoWrap;
  return std::move(*this);
}

Element&& Element::line_clamp(int lines) && {
  d_->style.text.line_clamp = lines;
  d_->style.text.overflow = TextOverflow::Ellipsis;
  return std::move(*this);
}

Element&& Element::underline(Underline u) && {
  d_->style.text.underline = u;
  return std::move(*this);
}

Element&& Element::line_through() && {
  d_->style.text.strikethrough = true;
  return std::move(*this);
}

Element&& Element::hover(StyleFn f) && {
  d_->mut().hover = std::move(f);
  return std::move(*this);
}

Element&& Element::active(StyleFn f) && {
  d_->mut().active = std::move(f);
  return std::move(*this);
}

Element&& Element::focused_style(StyleFn f) && {
  d_->mut().focused_style = std::move(f);
  return std::move(*this);
}

Element&& Element::focus_within_style(StyleFn f) && {
  d_->mut().focus_within_style = std::move(f);
  return std::move(*this);
}

Element&& Element::focus_visible(StyleFn f) && {
  d_->mut().focus_visible = std::move(f);
  return std::move(*this);
}

Element&& Element::group(std::string name) && {
  d_->mut().group = std::move(name);
  return std::move(*this);
}

Element&& Element::group_hover(std::string group, StyleFn f) && {
  d_->mut().group_hover.push_back({std::move(group), std::move(f)});
  return std::move(*this);
}

Element&& Element::on_click(std::function<void(const ClickEvent&, Window&)> f) && {
  d_->mut().on_click = std::move(f);
  return std::move(*this);
}

Element&& Element::on_mouse_down(MouseButton b,
                                 std::function<void(const MouseDownEvent&, Window&)> f) && {
  d_->mut().mouse_down.push_back({b, DispatchPhase::Bubble, std::move(f)});
  return std::move(*this);
}

Element&& Element::capture_mouse_down(MouseButton b,
                                      std::function<void(const MouseDownEvent&, Window&)> f) && {
  d_->mut().mouse_down.push_back({b, DispatchPhase::Capture, std::move(f)});
  return std::move(*this);
}

Element&& Element::on_mouse_up(MouseButton b,
                               std::function<void(const MouseUpEvent&, Window&)> f) && {
  d_->mut().mouse_up.push_back({b, std::move(f)});
  return std::move(*this);
}

Element&& Element::on_mouse_down_out(std::function<void(const MouseDownEvent&, Window&)> f) && {
  d_->mut().mouse_down_out = std::move(f);
  return std::move(*this);
}

Element&& Element::on_mouse_move(std::function<void(const MouseMoveEvent&, Window&)> f) && {
  d_->mut().mouse_move = std::move(f);
  return std::move(*this);
}

Element&& Element::on_drag_move(std::function<void(const MouseMoveEvent&, Bounds, Window&)> f) && {
  d_->mut().drag_move = std::move(f);
  return std::move(*this);
}

Element&& Element::on_scroll_wheel(std::function<void(const ScrollWheelEvent&, Window&)> f) && {
  d_->mut().scroll_wheel = std::move(f);
  return std::move(*this);
}

Element&& Element::on_key_down(std::function<void(const KeyDownEvent&, Window&)> f) && {
  d_->mut().key_down = std::move(f);
  return std::move(*this);
}

Element&& Element::capture_key_down(std::function<void(const KeyDownEvent&, Window&)> f) && {
  d_->mut().key_down_capture = std::move(f);
  return std::move(*this);
}

Element&& Element::on_action(std::string action, std::function<void(Window&)> f) && {
  d_->mut().actions.emplace_back(std::move(action), std::move(f));
  return std::move(*this);
}

Element&& Element::key_context(std::string ctx) && {
  d_->mut().key_context = std::move(ctx);
  return std::move(*this);
}

Element&& Element::track_focus(const FocusHandle& h) && {
  d_->mut().focus = h;
  return std::move(*this);
}

Element&& Element::tab_stop(bool stop) && {
  d_->mut().tab_stop = stop;
  return std::move(*this);
}

Element&& Element::focus_ring(bool shown) && {
  d_->mut().focus_ring = shown;
  return std::move(*this);
}

Element&& Element::tab_index(int i) && {
  d_->mut().tab_index = i;
  d_->mut().tab_stop = true;
  return std::move(*this);
}

Element&& Element::tooltip(std::string text) && {
  d_->mut().tooltip = [t = std::move(text)] { return tarv::ui::text(t); };
  d_->mut().tooltip_text = true;
  return std::move(*this);
}

Element&& Element::tooltip(std::function<Element()> build) && {
  d_->mut().tooltip = std::move(build);
  d_->mut().tooltip_text = false;
  return std::move(*this);
}

Element&& Element::on_drag_any(std::type_index type, std::shared_ptr<const void> payload,
                               std::function<DragPreview(const void*, Window&)> preview) && {
  d_->mut().drag_source = ElementExtras::DragSource{type, std::move(payload), std::move(preview)};
  return std::move(*this);
}

Element&& Element::on_drag_move_any(
    std::type_index type, std::function<void(const DragMoveEvent&, const void*, Window&)> f) && {
  d_->mut().drag_moves.push_back({type, std::move(f)});
  return std::move(*this);
}

Element&& Element::on_drop_any(std::type_index type,
                               std::function<void(const void*, Window&)> f) && {
  d_->mut().drops.push_back({type, std::move(f)});
  return std::move(*this);
}

Element&& Element::on_drag_end_any(std::type_index type,
                                   std::function<void(const void*, Window&)> f) && {
  d_->mut().drag_ends.push_back({type, std::move(f)});
  return std::move(*this);
}

Element&& Element::drag_over_any(std::type_index type, StyleFn f) && {
  d_->mut().drag_over_typed.emplace_back(type, std::move(f));
  return std::move(*this);
}

Element&& Element::drag_out(std::function<DragOutData()> f) && {
  d_->mut().drag_out = std::move(f);
  return std::move(*this);
}

Element&& Element::on_drop_files(
    std::function<void(const std::vector<std::string>&, Window&)> f) && {
  d_->mut().drop_files = std::move(f);
  return std::move(*this);
}

Element&& Element::drag_over(StyleFn f) && {
  d_->mut().drag_over = std::move(f);
  return std::move(*this);
}

Element&& Element::anchored(Point window_point, Anchor corner, float margin) && {
  d_->mut().anchor = ElementExtras::Anchoring{window_point, corner, margin};
  d_->style.position = Position::Absolute;
  return std::move(*this);
}

Element&& Element::on_modifiers_changed(
    std::function<void(const ModifiersChangedEvent&, Window&)> f) && {
  d_->mut().modifiers_changed = std::move(f);
  return std::move(*this);
}

Element&& Element::paint_key(std::uint64_t key) && {
  d_->mut().paint_key = key;
  return std::move(*this);
}

Element&& Element::dirty_rects(std::vector<Bounds> rects) && {
  d_->mut().dirty_rects = std::move(rects);
  return std::move(*this);
}

Element&& Element::opaque_canvas(float corner_radius) && {
  d_->mut().opaque_corners = std::max(corner_radius, 0.0f);
  return std::move(*this);
}

Element&& Element::on_mouse_enter(std::function<void(Window&)> f) && {
  d_->mut().mouse_enter = std::move(f);
  return std::move(*this);
}

Element&& Element::on_mouse_leave(std::function<void(Window&)> f) && {
  d_->mut().mouse_leave = std::move(f);
  return std::move(*this);
}

Element&& Element::on_layout(std::function<void(Bounds, Window&)> f) && {
  d_->mut().on_layout = std::move(f);
  return std::move(*this);
}

Element&& Element::occlude() && {
  d_->mut().occlude = true;
  return std::move(*this);
}

Element&& Element::stop_mouse_propagation() && {
  d_->mut().stop_propagation = true;
  return std::move(*this);
}

Element&& Element::role(Role r) && {
  d_->mut().role = r;
  return std::move(*this);
}

Element&& Element::aria_label(std::string label) && {
  d_->mut().label = std::move(label);
  return std::move(*this);
}

Element&& Element::aria_selected(bool v) && {
  d_->mut().selected = v;
  return std::move(*this);
}

Element&& Element::aria_expanded(bool v) && {
  d_->mut().expanded = v;
  return std::move(*this);
}

Element&& Element::child(Element c) && {
  d_->children.push_back(std::move(c));
  return std::move(*this);
}

Element&& Element::children(std::vector<Element> cs) && {
  for (auto& c : cs) d_->children.push_back(std::move(c));
  return std::move(*this);
}

Element&& Element::when(bool cond, std::function<Element(Element)> f) && {
  if (cond) *this = f(std::move(*this));
  return std::move(*this);
}

Element div() { return Element(); }

Element text(std::string s) {
  Element e;
  e.data().kind = ElementKind::Text;
  e.data().text = std::move(s);
  return e;
}

Element styled_text(std::string s, std::vector<TextRun> runs) {
  Element e = text(std::move(s));
  e.data().mut().runs = std::move(runs);
  return e;
}

Element svg(std::string path_or_bytes) {
  Element e;
  e.data().kind = ElementKind::Svg;
  e.data().mut().svg = std::move(path_or_bytes);
  return e;
}

Element img(std::string path, std::function<Element()> fallback) {
  Element e;
  e.data().kind = ElementKind::Image;
  e.data().mut().svg = std::move(path);
  e.data().mut().fallback = std::move(fallback);
  return e;
}

ImageCache::ImageCache() : hold_(std::make_shared<ImageHold>()) {}
std::size_t ImageCache::size() const { return hold_->images.size(); }

Element img(std::string path, const ImageCache& cache, std::function<Element()> loading,
            std::function<Element()> fallback) {
  Element e = img(std::move(path), std::move(fallback));
  e.data().mut().loading = std::move(loading);
  e.data().mut().image_hold = ImageCacheAccess::hold(cache);
  return e;
}

Element img_bytes(std::string bytes, std::function<Element()> fallback) {
  // The key names the bytes by content: the same picture rendered again
  // each frame is decoded once.
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001B3ull;
  const std::string key = std::to_string(h) + ":" + std::to_string(bytes.size());
  return img_bytes(std::make_shared<const std::string>(std::move(bytes)), key, std::move(fallback));
}

Element img_bytes(std::shared_ptr<const std::string> bytes, std::string_view key,
                  std::function<Element()> fallback) {
  Element e;
  e.data().kind = ElementKind::Image;
  e.data().mut().svg = "bytes:" + std::string(key);
  e.data().mut().image_bytes = std::move(bytes);
  e.data().mut().fallback = std::move(fallback);
  return e;
}

Element cached_view_element(std::uint64_t entity, std::function<Element(Window&)> render,
                            std::uint64_t inputs) {
  Element e;
  e.data().kind = ElementKind::View;
  e.data().mut().view_entity = entity;
  e.data().mut().view_inputs = inputs;
  e.data().mut().render_view = std::move(render);
  return e;
}

std::uint64_t part_key(std::string_view key) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char ch : key) h = (h ^ ch) * 0x100000001B3ull;
  return h | (1ull << 63);
}

Element cached_part(std::string_view key, std::string inputs,
                    std::function<Element(Window&)> render) {
  // Two keys hashing alike cannot show each other's elements: the key is
  // part of the inputs compared.
  inputs.append(1, '\0').append(key);
  Element e = cached_view_element(part_key(key), std::move(render));
  e.data().mut().view_inputs_text = std::move(inputs);
  return e;
}

Element canvas(std::function<void(Bounds, Window&)> prepaint,
               std::function<void(Bounds, PaintContext&, Window&)> paint) {
  Element e;
  e.data().kind = ElementKind::Canvas;
  e.data().mut().prepaint = std::move(prepaint);
  e.data().mut().paint = std::move(paint);
  return e;
}

}  // namespace tarv::ui

namespace tarv::ui {
Element canvas(std::uint64_t key, std::function<void(Bounds, Window&)> prepaint,
               std::function<void(Bounds, PaintContext&, Window&)> paint) {
  return canvas(std::move(prepaint), std::move(paint)).paint_key(key);
}
}  // namespace tarv::ui
