#pragma once
// The 32-pixel line that stands for one session in the sidebar: launcher
// mark, title, pinned mark, relative or reminder time, status dot, and on
// hover a more button. A click selects, picks for a batch (with the
// primary or shift modifier) or, doubled, renames; the right button and
// the more button open the session's menu.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "icons/icons.hpp"
#include "tarv/client/launcher.hpp"
#include "tarv/display/sidebar_projection.hpp"
#include "tarv/ui/element.hpp"
#include "tarv/ui/input.hpp"

namespace tarv::app::sidebar {

// How a click on a row counts toward the batch picks: a plain click starts
// over, the primary modifier adds or removes one row, shift picks a range.
enum class PickMode : std::uint8_t { Plain, Toggle, Range };
// A click from the keyboard is always plain, whatever modifiers are held.
PickMode pick_mode(const ui::ClickEvent& click);

struct RowContext {
  std::uint8_t scheme = 1;
  std::int64_t now_ms = 0;
  bool synced = false;
  std::optional<std::string> selected_launch;
  std::span<const api::Launcher> launchers;
  std::function<void(const std::string& launch_id)> on_select;
  // Every click on a row; without it a click selects.
  std::function<void(const std::string& launch_id, PickMode mode, int clicks)> on_click;
  // The row's menu at a window point (right button, more button).
  std::function<void(const std::string& launch_id, ui::Point at, ui::Window& window)> on_menu;
  // The rows picked for a batch; drawn as picked only when two or more.
  std::span<const std::string> picks;
  // The launches carrying the jump numbers 1 to 9 (empty while hidden).
  std::vector<std::string> numbered;
  // Makes the row a drag source (the pane area takes the session).
  std::function<ui::Element(ui::Element row, const protocol::Session& s)> draggable;
  // Makes the row a drop target for reordering (and draws its drop line).
  std::function<ui::Element(ui::Element row, const protocol::Session& s)> drop_target;
  // The launchers' marks drawn in the icon box (none: the terminal icon).
  const icons::Marks* marks = nullptr;
  // The launches shown in a pane of the current layout: their rows carry
  // the pane bar at the left edge.
  std::vector<std::string> in_panes;
  // The row being dragged in the sidebar, drawn faded.
  std::optional<std::string> dragging;
  // What `drop_target` draws on a session's row (its drop line), as text:
  // a kept row is drawn again when it changes.
  std::function<std::string(const protocol::Session& s)> drop_inputs;
};

// Where a row is drawn. Rows of a folded section and the waiting rows
// under a collapsed worktree header are no place to drop a session; the
// latter also carry the attention bar.
struct RowVariant {
  bool in_folded_section = false;
  bool in_collapsed_block = false;
};

// The bar at a row's left edge, if any: its colour (0xRRGGBBAA), offset
// from the top and height.
struct LeftBar {
  std::uint32_t rgba = 0;
  float top = 0;
  float height = 0;
  friend bool operator==(const LeftBar&, const LeftBar&) = default;
};
std::optional<LeftBar> left_bar(const RowVariant& variant, bool in_pane, bool selected,
                                std::uint8_t scheme);

// The label of the jump key cap of the row at `place` (1 to 9).
std::string jump_label(std::size_t place);

// The border a row shows while the keyboard has reached it; the row's own,
// not the layer's ring, which would spill over the neighbouring rows.
ui::StyleFn keyboard_border(std::uint32_t accent);

// The row's element id: "session-" and the launch id.
std::string row_id(std::string_view launch_id);
// Its more button: "session-more-" and the launch id.
std::string more_id(std::string_view launch_id);
// The time slot's text: the reminder time of a session hidden until then
// ("{} 提醒"), else its relative activity time, else nothing.
std::string time_text(const protocol::Session& s, std::int64_t now_ms);
// "{title}，{status label}，{process state}".
std::string row_label(const protocol::Session& s, std::span<const api::Launcher> launchers,
                      bool synced);

ui::Element session_row(const protocol::Session& s, const RowContext& cx,
                        const RowVariant& variant = {});

}  // namespace tarv::app::sidebar
