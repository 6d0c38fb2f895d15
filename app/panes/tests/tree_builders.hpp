#pragma once
// Short builders for split trees in tests: row(leaf("a"), col(leaf("b"), leaf("c"))).

#include <string>

#include "panes/layout.hpp"

namespace tarv::app::panes::testing {

inline Node leaf(std::string id) { return Node::leaf(std::move(id)); }
inline Node row(Node a, Node b, float ratio = 0.5f) {
  return Node::split(Axis::Row, ratio, std::move(a), std::move(b));
}
inline Node col(Node a, Node b, float ratio = 0.5f) {
  return Node::split(Axis::Column, ratio, std::move(a), std::move(b));
}
inline Layout layout(Node root, std::string focus, bool zoomed = false) {
  return Layout{std::move(root), std::move(focus), zoomed};
}

}  // namespace tarv::app::panes::testing

#include <ostream>

#include "tarv/json/json.hpp"

namespace tarv::app::panes {
// Failures print layouts as their JSON.
inline void PrintTo(const Layout& l, std::ostream* os) { *os << json::to_text(l); }
inline void PrintTo(const Node& n, std::ostream* os) { *os << json::to_text(n); }
}  // namespace tarv::app::panes
