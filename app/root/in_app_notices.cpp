// What the in-app notices (activity::NoticeRouting) read and change of the
// window: the current connection's notice events go to the list, and a
// notice's click locates its run as a notification's click does.
#include "activity/notice_routing.hpp"
#include "root/desktop.hpp"

namespace tarv::app {
const activity::NoticeRouting::Host<Desktop>& Desktop::notices_host() {
  static const activity::NoticeRouting::Host<Desktop> host{
      .notices = [](Desktop& d) -> activity::Notices& { return d.notices_; },
      .open =
          [](Desktop& d, protocol::NavigationTarget target, ui::Context<Desktop>& cx) {
            d.selection_.navigate(protocol::Navigation{std::string(), std::move(target)});
            d.apply_navigation(cx);
          },
      .say = [](Desktop& d, std::string text) { d.status_ = std::move(text); }};
  return host;
}

void Desktop::notice_event(std::uint64_t generation, std::string_view method,
                           const json::Value& params, ui::Context<Desktop>& cx) {
  if (!connection_.current(generation)) return;
  notices_.event<Desktop>(
      method, params, [](Desktop& d) -> activity::Notices& { return d.notices_; }, cx);
}

ui::Element Desktop::render_notices(std::uint8_t scheme, bool dragging, ui::Context<Desktop>& cx) {
  return activity::NoticeRouting::render(notices_host(), *this, scheme, dragging, cx);
}

}  // namespace tarv::app
