// In-app notices on the window: the service's "desktop.notice" and
// "desktop.notice_withdrawn" of the current connection, each notice's
// expiry, and opening a notice's run the way a system notification's
// click does.
#include "activity/notice_stack.hpp"
#include "root/desktop.hpp"
#include "tarv/platform/open_with_system.hpp"

namespace tarv::app {

void Desktop::notice_event(std::uint64_t generation, std::string_view method,
                           const json::Value& params, ui::Context<Desktop>& cx) {
  if (!current_connection(generation)) return;
  if (method == "desktop.notice_withdrawn") {
    auto key = json::from_value<protocol::NoticeKey>(params);
    if (key && notices_.withdraw(key->key)) cx.notify();
    return;
  }
  auto notice = json::from_value<protocol::Notice>(params);
  if (!notice) return;
  auto id = notices_.push(*notice);
  if (!id) return;
  const auto lifetime = activity::notice_lifetime(notice->kind);
  auto self = cx.weak_entity();
  notices_.set_timer(*id, ui::Timer(cx.executor(), ui::Millis(lifetime.count()), [self, id = *id] {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      if (d.notices_.take(id)) cx.notify();
    });
  }));
  cx.notify();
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
    // The desktop's own settings program, where its notification panel is.
    auto opened = platform::spawn_reaped({"gnome-control-center", "notifications"});
    if (opened) return;
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      d.status_ = "无法打开系统通知设置：" + opened.error();
      cx.notify();
    });
  };
  return activity::notice_stack(notices_, scheme, actions, !dragging);
}

}  // namespace tarv::app
