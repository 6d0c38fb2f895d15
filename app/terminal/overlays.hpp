#pragma once
// What the terminal view shows above its canvas, besides the find bar:
// the drop-target highlight, the mouse-capture hint or the remote-size
// notice, the hovered link's hint, the jump-to-latest button and the
// status notice. Built from plain facts, so each can be checked alone;
// the view supplies what their presses do.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "tarv/ui/element.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::terminal {

inline constexpr std::string_view capture_hint_text = "程序已接管鼠标 · 按住 Shift 拖动可保持选区";
inline constexpr std::string_view remote_sized_text = "手机正在适配尺寸 · 点击恢复电脑尺寸";
inline constexpr std::string_view jump_to_latest_text = "回到最新";

struct LinkHint {
  std::string label, hint;
  bool missing = false;  // a file that is not there: the label recedes
  friend bool operator==(const LinkHint&, const LinkHint&) = default;
};

struct OverlayFacts {
  std::string launch_id;
  bool capture_hint = false;  // a program took the mouse from a drag
  bool remote_sized = false;  // a phone sizes the terminal now
  std::string status;
  bool status_dismissable = false;
  bool jump_to_latest = false;
  bool hover_near_bottom = false;
  std::optional<LinkHint> link;
  friend bool operator==(const OverlayFacts&, const OverlayFacts&) = default;
};

struct OverlayActions {
  std::function<void(ui::Window&)> reclaim_size, jump_to_latest, dismiss_status;
};

// Adds the overlays, in drawing order, to the view's root element.
ui::Element add_overlays(ui::Element root, const OverlayFacts& facts, OverlayActions actions,
                         const theme::Palette& palette);

// With rows below the viewport: the button shows once two or more are.
bool jump_to_latest_shown(std::uint64_t total, std::uint64_t offset, std::uint64_t visible);

}  // namespace tarv::app::terminal
