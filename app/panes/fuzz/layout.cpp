// Reads arbitrary bytes as a saved pane layout, as a damaged or hand-edited
// view-state file would hold it. Nothing may crash: what reads must write
// and read back the same, and every operation on it must keep the tree
// whole (an operation that changes it leaves the focus on a leaf).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "panes/layout.hpp"
#include "tarv/json/json.hpp"

namespace json = tarv::json;
using tarv::app::panes::Axis;
using tarv::app::panes::Direction;
using tarv::app::panes::Layout;
using tarv::app::panes::Zone;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void exercise(const Layout& read) {
  const std::vector<std::string> ids = read.collect();
  check(!ids.empty() && ids.size() == read.len());
  for (auto d : {Direction::Left, Direction::Right, Direction::Up, Direction::Down})
    (void)read.neighbor(d);
  (void)read.slot(1200, 800, 160, 96, 8);
  (void)read.visible();
  (void)read.root.span(Axis::Row);
  for (const std::string& id : ids) {
    Layout l = read;
    if (l.close(id)) check(l.contains(l.focus) && (l.len() > 1 || !l.zoomed));
    l = read;
    if (l.split(id, "fuzz-new", Axis::Column)) check(l.focus == "fuzz-new");
    for (auto z : {Zone::Center, Zone::Left, Zone::Bottom}) {
      l = read;
      if (l.place(ids.front(), id, z)) check(l.focus == ids.front() && l.contains(l.focus));
    }
    l = read;
    if (l.retain([&](const std::string& k) { return k != id; })) check(l.contains(l.focus));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = json::from_bytes<Layout>(text);
  if (read) {
    // The written form reads back as the same layout (a ratio that is not
    // a number cannot come from reading, so equality holds).
    auto again = json::from_bytes<Layout>(json::to_text(*read));
    check(again && *again == *read);
    exercise(*read);
  }
  // The same bytes through a parsed value must not crash either.
  if (auto parsed = json::parse(text)) {
    if (auto from_value = json::from_value<Layout>(*parsed)) exercise(*from_value);
  }
  return 0;
}
