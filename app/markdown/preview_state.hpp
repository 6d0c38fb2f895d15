#pragma once
// Per-document state of the preview: scrolling, the text selection over
// every drawn run, sideways scroll slots, wrapped code blocks, toggled
// details, the last copy mark and table measurements. Cells are shared
// handles so element listeners built in a render edit the same state.

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "markdown/table_text.hpp"
#include "tarv/ui/document.hpp"
#include "tarv/ui/handles.hpp"
#include "tarv/ui/text.hpp"

namespace tarv::markdown {

enum class AxisLock : std::uint8_t { Undecided, Horizontal, Vertical };

// The sideways scroll of one code block or table and its scrollbar.
struct HScrollSlot {
  ui::ScrollHandle scroll;
  std::shared_ptr<AxisLock> axis_lock = std::make_shared<AxisLock>(AxisLock::Undecided);
  std::shared_ptr<bool> dragging = std::make_shared<bool>(false);
  void reset() const {
    scroll.set_offset({0, 0});
    *axis_lock = AxisLock::Undecided;
    *dragging = false;
  }
};

// Slots are keyed by the kind of area and its own ordinal, so a code
// block's scroll never lands on a table's and a toggled block finds its own.
enum class SlotKind : std::uint8_t { Code, Table };
using SlotKey = std::pair<SlotKind, std::size_t>;

// Where a drawn run ended up and how its text was laid out; filled when
// the run is prepainted.
struct RunGeometry {
  bool laid_out = false;
  ui::Bounds bounds;
  ui::ShapedText layout;
};

struct Unit {
  std::shared_ptr<const std::string> text;
  std::shared_ptr<RunGeometry> geometry;
  std::uint32_t line_start = 0, line_end = 0;
  bool multi_line = false;
};

struct SelectionPoint {
  std::size_t unit = 0, offset = 0;
  friend auto operator<=>(const SelectionPoint&, const SelectionPoint&) = default;
};

struct SelectedText {
  std::string text;
  std::uint32_t first_line = 0, last_line = 0;
};

struct Selection {
  std::optional<SelectionPoint> anchor, focus;
  std::vector<Unit> units;
  bool dragging = false;

  bool empty() const { return !anchor || !focus || *anchor == *focus; }
  // Ordered ends, when not empty.
  std::optional<std::pair<SelectionPoint, SelectionPoint>> ordered() const;
  // The selected byte range of unit r, when it has one.
  std::optional<std::pair<std::size_t, std::size_t>> part_of(std::size_t r, std::size_t len) const;
  static std::optional<SelectionPoint> hit(const std::vector<Unit>& units, ui::Point p);
  std::optional<SelectedText> selected() const;
};

struct CopyMark {
  std::string key;
  double at_ms = 0;
};

struct PreviewState {
  ui::ScrollHandle scroll;
  std::shared_ptr<Selection> selection = std::make_shared<Selection>();
  std::shared_ptr<std::map<SlotKey, HScrollSlot>> h_scroll =
      std::make_shared<std::map<SlotKey, HScrollSlot>>();
  std::shared_ptr<std::set<std::size_t>> code_wrapped = std::make_shared<std::set<std::size_t>>();
  std::shared_ptr<std::set<std::size_t>> details_toggled =
      std::make_shared<std::set<std::size_t>>();
  std::shared_ptr<std::optional<CopyMark>> copied = std::make_shared<std::optional<CopyMark>>();
  std::shared_ptr<std::map<std::size_t, ColumnMeasure>> table_cache =
      std::make_shared<std::map<std::size_t, ColumnMeasure>>();
  // The top-level blocks as a long document over `scroll`: only those near
  // the viewport are built; the others keep their measured (or estimated)
  // heights for the width and text size they were laid out at.
  struct Blocks {
    ui::DocumentState document;
    float width = 0, font_size = 0;
    std::size_t count = 0;
    bool laid_out = false;
  };
  std::shared_ptr<Blocks> blocks = std::make_shared<Blocks>(Blocks{ui::DocumentState(scroll)});
  // How many find hits the latest render numbered: the caller's hit list
  // must have as many for the current-hit highlight to be exact.
  std::shared_ptr<std::size_t> drawn_hits = std::make_shared<std::size_t>(0);

  void mark_copied(std::string key, double now_ms) const {
    *copied = CopyMark{std::move(key), now_ms};
  }
  // The copied look lasts 1.8 s after the click.
  bool is_copied(std::string_view key, double now_ms) const {
    return *copied && (*copied)->key == key && now_ms - (*copied)->at_ms < 1800;
  }
  HScrollSlot h_slot(SlotKey key) const { return (*h_scroll)[key]; }
};

}  // namespace tarv::markdown
