#pragma once
// The stack of in-app notices in the window's top-right corner: one card
// per notice, newest on top, then a line saying that system notifications
// are off with a link to their settings. A click on a card opens its run; the close
// button only dismisses it.

#include <cstdint>
#include <functional>

#include "activity/notices.hpp"
#include "tarv/ui/element.hpp"

namespace tarv::app::activity {

struct NoticeActions {
  std::function<void(std::uint64_t id)> open;
  std::function<void(std::uint64_t id)> dismiss;
  std::function<void()> open_settings;
};

// 0xRRGGBB of a notice kind's dot.
std::uint32_t notice_colour(std::string_view kind, std::uint8_t scheme);

// Element ids: "in-app-notices", "in-app-notice-settings",
// "in-app-notice-<id>", "in-app-notice-close-<id>". Nothing is drawn
// without notices. The stack takes the mouse from what lies below it
// (`blocks_mouse`) except while a drag is in progress, so a dragged
// session still reaches the panes under it.
ui::Element notice_stack(const Notices& notices, std::uint8_t scheme, const NoticeActions& actions,
                         bool blocks_mouse = true);

}  // namespace tarv::app::activity
