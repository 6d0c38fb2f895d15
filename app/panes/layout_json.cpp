// The layout's JSON form, as the view-state file "desktop-view.json" holds
// it. A node is tagged by "kind", which may stand anywhere among its keys
// (the node is buffered whole before its fields are read); "kind" must be
// a string there, while "axis" also takes its index.

#include <string>

#include "panes/layout.hpp"
#include "tarv/json/record.hpp"

namespace tarv::app::panes {

// The descriptor lookups here are found by overload on the Tag argument, so each type needs its
// own function with this exact shape.
const json::EnumDescriptor& json_enum(json::Tag<Axis>) {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid and later calls cost no rebuild.
  static const auto d = json::Enum<Axis>("Axis")
                            .value(Axis::Row, "row")
                            .value(Axis::Column, "column")
                            .by_index()
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<Leaf>) {
  static const auto d = json::Record<Leaf>("Leaf").field("launch", &Leaf::launch).build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<Split>) {
  static const auto d = json::Record<Split>("Split")
                            .field("axis", &Split::axis)
                            .field("ratio", &Split::ratio)
                            .field("first", &Split::first)
                            .field("second", &Split::second)
                            .build();
  return d;
}

const json::UnionDescriptor& json_union(json::Tag<Node>) {
  static const auto d = json::TaggedUnion<Node>("Node", "kind")
                            .variant("leaf", "Leaf")
                            .variant("split", "Split")
                            .tag_by_index(false)
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<Layout>) {
  static const auto d = json::Record<Layout>("Layout")
                            .field("root", &Layout::root)
                            .field("focus", &Layout::focus)
                            .field("zoomed", &Layout::zoomed, json::defaulted, json::omittable)
                            .build();
  return d;
}

}  // namespace tarv::app::panes

namespace tarv::json {

using app::panes::Box;
using app::panes::Layout;
using app::panes::Node;

// A boxed node reads as the node itself: the box adds no level to the JSON. It is dereferenced
// without a check, so it must already hold a node on entry.
template <>
Result<void> read_into<Box<Node>>(Source& s, Box<Node>& v) {
  return read_into(s, *v);
}

template <>
void write_from<Box<Node>>(Sink& s, const Box<Node>& v) {
  write_from(s, *v);
}

// Reads the whole record, then checks its size, since both limits concern the finished tree. When
// a limit fails, v is already filled with the refused layout, so a caller must not use it after an
// error.
template <>
Result<void> read_into<Layout>(Source& s, Layout& v) {
  // Goes to read_record with the descriptor, because read_into on a Layout would land in this
  // specialisation again and never end.
  if (auto r = read_record(s, json_record(Tag<Layout>{}), &v); !r) return r;
  const std::size_t panes = v.root.leaf_count();
  // The limit itself is allowed: exactly max_layout_panes leaves pass, one more fails. A layout
  // that breaks both limits reports only its pane count, as depth is checked second.
  if (panes > app::panes::max_layout_panes)
    return std::unexpected(s.fail(ErrorKind::InvalidLength,
                                  "invalid length " + std::to_string(panes) +
                                      ", expected a layout of at most " +
                                      std::to_string(app::panes::max_layout_panes) + " panes"));
  const std::size_t depth = v.root.depth();
  if (depth > app::panes::max_layout_depth)
    return std::unexpected(s.fail(ErrorKind::InvalidValue,
                                  "invalid value: splits nested " + std::to_string(depth) +
                                      " deep, expected a layout nested at most " +
                                      std::to_string(app::panes::max_layout_depth) + " deep"));
  return {};
}

}  // namespace tarv::json
