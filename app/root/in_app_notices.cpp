// In-app notices on the window: the current connection's notice events go
// to the list (activity::Notices), and a notice's click opens its run the
// way a system notification's click does.
#include "activity/notice_stack.hpp"
#include "activity/notification_settings.hpp"
#include "root/desktop.hpp"

namespace tarv::app {

void Desktop::notice_event(std::uint64_t generation, std::string_view method,
                           const json::Value& params, ui::Context<Desktop>& cx) {
  if (!current_connection(generation)) return;
  notices_.event<Desktop>(
      method, params, [](Desktop& d) -> activity::Notices& { return d.notices_; }, cx);
}

void Desktop::open_notice(std::uint64_t id, ui::Context<Desktop>& cx) {
  auto notice = notices_.take(id);
  cx.notify();
  if (!notice) return;
  selection_.navigate(protocol::Navigation{std::string(), notice->target});
  apply_navigation(cx);
}

void Desktop::dismiss_notice(std::uint64_t id, ui::Context<Desktop>& cx) {
  notices_.take(id);
  cx.notify();
}

ui::Element Desktop::render_notices(std::uint8_t scheme, bool dragging, ui::Context<Desktop>& cx) {
  auto self = cx.weak_entity();
  activity::NoticeActions actions;
  actions.open = [self](std::uint64_t id) {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) { d.open_notice(id, cx); });
  };
  actions.dismiss = [self](std::uint64_t id) {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) { d.dismiss_notice(id, cx); });
  };
  actions.open_settings = [self] {
    auto said = activity::open_notification_settings();
    if (!said) return;
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      d.status_ = std::move(*said);
      cx.notify();
    });
  };
  return activity::notice_stack(notices_, scheme, actions, !dragging);
}

}  // namespace tarv::app
