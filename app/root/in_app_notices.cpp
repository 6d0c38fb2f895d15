// In-app notices on the window: the service's "desktop.notice" and
// "desktop.notice_withdrawn" of the current connection, each notice's
// expiry, and opening a notice's run the way a system notification's
// click does.
#include <cstdlib>

#include "activity/notice_stack.hpp"
#include "activity/notification_settings.hpp"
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
    const auto command = activity::notification_settings_command(
        [](std::string_view name) -> std::optional<std::string> {
          const char* v = std::getenv(std::string(name).c_str());
          if (!v) return std::nullopt;
          return std::string(v);
        });
    std::string said;
    if (!command) {
      said = activity::notification_settings_elsewhere;
    } else if (auto opened = platform::spawn_reaped(*command); !opened) {
      said = std::string(activity::notification_settings_failed) + opened.error();
    } else {
      return;
    }
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      d.status_ = said;
      cx.notify();
    });
  };
  return activity::notice_stack(notices_, scheme, actions, !dragging);
}

}  // namespace tarv::app
