#pragma once
// The pane layout: a split tree in which every split has exactly two
// children and every leaf shows one run, named by its launch id. The window
// keeps one per project (its board) and one for the multi-project wall.
// This is pure data with its JSON form; it knows nothing of sessions or of
// the UI.
//
// Reading order: the leaves depth-first, first child before second. Every
// list of panes uses it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tarv/json/codec.hpp"

namespace tarv::app::panes {

// Geometry in the unit square; callers scale to pixels as
// area origin + area size x unit rect.
struct Rect {
  float left = 0;
  float top = 0;
  float width = 0;
  float height = 0;
  bool operator==(const Rect&) const = default;
};

// `Row`: children side by side, first on the left. `Column`: stacked,
// first on top.
enum class Axis : std::uint8_t { Row = 0, Column = 1 };
const json::EnumDescriptor& json_enum(json::Tag<Axis>);

// Where a dragged pane lands on a target pane.
enum class Zone : std::uint8_t { Center = 0, Left = 1, Right = 2, Top = 3, Bottom = 4 };
// "Center", "Left", "Right", "Top", "Bottom" (the drop log prints these).
std::string_view zone_name(Zone zone);

enum class Direction : std::uint8_t { Left = 0, Right = 1, Up = 2, Down = 3 };

// An owned child that copies deeply. Never empty: a default one holds a
// default-constructed value, so a half-read tree is still a valid tree.
template <class T>
class Box {
 public:
  Box() : p_(std::make_unique<T>()) {}
  Box(T value) : p_(std::make_unique<T>(std::move(value))) {}  // NOLINT: implicit by design
  Box(const Box& o) : p_(std::make_unique<T>(*o.p_)) {}
  Box(Box&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Box& operator=(const Box& o) {
    if (this != &o) p_ = std::make_unique<T>(*o.p_);
    return *this;
  }
  Box& operator=(Box&& o) noexcept {
    p_ = std::exchange(o.p_, nullptr);
    return *this;
  }
  ~Box() = default;

  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  friend bool operator==(const Box& a, const Box& b) { return *a.p_ == *b.p_; }

 private:
  std::unique_ptr<T> p_;
};

struct Node;

struct Leaf {
  std::string launch;
  bool operator==(const Leaf&) const = default;
};

struct Split {
  Axis axis = Axis::Row;
  // The share of the split's extent along its axis given to `first`.
  float ratio = 0.5f;
  Box<Node> first;
  Box<Node> second;
  bool operator==(const Split&) const = default;
};

const json::RecordDescriptor& json_record(json::Tag<Leaf>);
const json::RecordDescriptor& json_record(json::Tag<Split>);

struct Node : std::variant<Leaf, Split> {
  using variant::variant;
  Node() : variant(Leaf{}) {}

  static Node leaf(std::string launch) { return Leaf{std::move(launch)}; }
  static Node split(Axis axis, float ratio, Node first, Node second) {
    return Split{axis, ratio, std::move(first), std::move(second)};
  }

  [[nodiscard]] const Leaf* as_leaf() const { return std::get_if<Leaf>(this); }
  [[nodiscard]] const Split* as_split() const { return std::get_if<Split>(this); }
  [[nodiscard]] Split* as_split() { return std::get_if<Split>(this); }

  [[nodiscard]] bool contains(std::string_view launch) const;
  // The launch ids in reading order.
  [[nodiscard]] std::vector<std::string> collect() const;
  // How many panes lie one after another along the axis.
  [[nodiscard]] std::size_t span(Axis axis) const;
  // Each leaf with its share of `rect`, in reading order. No gaps: those
  // belong to the renderer.
  [[nodiscard]] std::vector<std::pair<std::string, Rect>> rects(Rect rect) const;
  // Replaces the first leaf named `target` by a split at 0.5 of the new
  // leaf and the old one (new first when `before`).
  bool split(std::string_view target, std::string new_launch, Axis axis, bool before);
  // The first leaf named `old_launch` gets `new_launch`.
  bool rename(std::string_view old_launch, std::string new_launch);
  // Removes the leaves whose launch id fails `keep`; a split left with one
  // child becomes that child. Nothing when every leaf went.
  [[nodiscard]] std::optional<Node> retain(
      const std::function<bool(const std::string&)>& keep) const;

  // Splits on the longest path from the root (a leaf alone is 0).
  [[nodiscard]] std::size_t depth() const;
  [[nodiscard]] std::size_t leaf_count() const;
};

const json::UnionDescriptor& json_union(json::Tag<Node>);

// A layout read from a damaged or hand-edited file is refused beyond these,
// so that every walk over the tree stays shallow and cheap. Real layouts
// stop far earlier: a split needs a pane of at least 328 x 200 pixels.
inline constexpr std::size_t max_layout_depth = 32;
inline constexpr std::size_t max_layout_panes = 64;

struct Layout {
  Node root;
  // The launch id of the focused pane.
  std::string focus;
  // Only the focused pane is shown.
  bool zoomed = false;

  bool operator==(const Layout&) const = default;

  static Layout single(std::string launch);

  [[nodiscard]] std::size_t len() const { return root.leaf_count(); }
  [[nodiscard]] bool contains(std::string_view launch) const { return root.contains(launch); }
  [[nodiscard]] std::vector<std::string> collect() const { return root.collect(); }

  // Focuses the pane showing `launch`; false when absent or already focused.
  bool set_focus(std::string_view launch);
  // Splits `anchor` with the new pane after it. When `new_launch` is
  // already shown only the focus moves to it (false).
  bool split(std::string_view anchor, std::string new_launch, Axis axis);
  bool rename(std::string_view old_launch, std::string new_launch);
  // False when every leaf went: the caller discards the layout.
  bool retain(const std::function<bool(const std::string&)>& keep);
  // The last pane is never closed here (callers drop the whole layout).
  bool close(std::string_view launch);
  bool place(std::string_view dragged, std::string_view target, Zone zone);

  [[nodiscard]] std::optional<Rect> rect_of(std::string_view launch) const;
  // The focus alone when zoomed, else every leaf.
  [[nodiscard]] std::vector<std::string> visible() const;
  [[nodiscard]] std::optional<std::string> neighbor(Direction direction) const;
  // The pane a new pane should split, and along which axis.
  [[nodiscard]] std::optional<std::pair<std::string, Axis>> slot(float width, float height,
                                                                 float min_width, float min_height,
                                                                 float gap) const;

  // Focus on a leaf (the first when it names none); no zoom under two panes.
  void normalise();
};

const json::RecordDescriptor& json_record(json::Tag<Layout>);

}  // namespace tarv::app::panes

// A child node is read and written as the node itself. A layout is checked
// against the depth and pane bounds after it is read.
namespace tarv::json {
template <>
Result<void> read_into<app::panes::Box<app::panes::Node>>(Source& s,
                                                          app::panes::Box<app::panes::Node>& v);
template <>
void write_from<app::panes::Box<app::panes::Node>>(Sink& s,
                                                   const app::panes::Box<app::panes::Node>& v);
template <>
Result<void> read_into<app::panes::Layout>(Source& s, app::panes::Layout& v);
}  // namespace tarv::json
