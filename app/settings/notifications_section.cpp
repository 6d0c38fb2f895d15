// The notifications section: which task notifications the service sends,
// with a summary and a sound or not, and the notification permission as
// the service reports it. On Linux the permission is the session's
// notification server and its capabilities; there is no system pane to
// open, so the row only reports. The test button sends one notification
// through the service, as a task notification would go.

#include "settings/layout.hpp"
#include "settings/notification_permission.hpp"
#include "settings/option_controls.hpp"
#include "settings/run_action.hpp"
#include "settings/settings_view.hpp"
#include "tarv/client/methods.hpp"

namespace tarv::app::settings {

void SettingsView::send_test_notification(Cx& cx) {
  // The service shows it through the session's notification server; the
  // record it returns names nothing the section shows.
  run_action<client::NotificationTest>(
      "正在发送测试通知…", protocol::NoParams{}, std::nullopt,
      [](SettingsView& v, protocol::TestSent, Cx&) {
        v.pipeline_.status_text = std::string(test_notification_sent_text);
      },
      cx);
}

void SettingsView::check_notification_permission(Cx& cx) {
  const auto shown = permission_.value_or(protocol::Permission{});
  run_action<client::NotificationPermission>(
      checking_permission_text, protocol::PermissionParams{notification_permission_request(shown)},
      std::nullopt,
      [](SettingsView& v, protocol::Permission permission, Cx&) {
        v.pipeline_.status_text = api::notification_permission_summary(permission);
        v.permission_ = std::move(permission);
      },
      cx);
}

void SettingsView::badge_permission(Cx& cx) {
  // Nothing is asked of anyone on Linux: the state is read again, on a
  // thread of its own, while actions run and while the service is away.
  auto rx = background(cx, [] { return read_badge_permission(); });
  if (!rx) return;
  tasks_.push_on(
      cx.executor(),
      cx.spawn([rx = std::move(*rx)](ui::WeakEntity<SettingsView> self) mutable -> ui::Task<> {
        auto state = co_await rx.recv();
        if (!state) co_return;
        self.update([&](SettingsView& v, Cx& cx) {
          v.badge_ = *state;
          cx.notify();
        });
      }));
}

ui::Element SettingsView::notifications_body(const theme::Palette& p, bool enabled, Cx& cx) {
  const auto& s = settings_;
  // The event switches keep showing their stored values while the master
  // switch is off, but do not react.
  const bool events = enabled && s.notifications_enabled;
  auto first =
      card(p)
          .child(keyed_switch(
              p, "notification-toggle", "任务通知",
              "在 AI 助手需要你确认、任务完成或失败时发送提醒；先在「AI 助手」里开启对应助手。",
              "notifications_enabled", s.notifications_enabled, enabled, cx))
          .child(keyed_switch(p, "notify-attention", "需要你时",
                              "等授权、等输入、闲置等待或本轮取消。", "notify_attention",
                              s.notify_attention, events, cx))
          .child(keyed_switch(p, "notify-completion", "任务完成", "一轮回复结束。",
                              "notify_completion", s.notify_completion, events, cx))
          .child(keyed_switch(p, "notify-failure", "任务失败",
                              "Agent 报告本轮失败，或运行中 CLI 意外退出。", "notify_failure",
                              s.notify_failure, events, cx))
          .child(keyed_switch(p, "notification-detail", "通知里显示内容摘要",
                              "授权时写出要运行的命令，完成或失败时附上 Agent "
                              "的最后一句；锁屏上显不显示看系统设置。",
                              "notification_detail", s.notification_detail, events, cx))
          .child(keyed_switch(p, "notification-sound", "提示音",
                              "任务通知时播放系统通知声音；默认安静。", "notification_sound",
                              s.notification_sound, events, cx));
  auto self = cx.weak_entity();
  const auto shown = permission_.value_or(protocol::Permission{});
  auto permission =
      card(p)
          .child(row_with(p, "系统通知权限", api::notification_permission_summary(shown),
                          control(p, std::string(notification_permission_label(shown)),
                                  "notification-permission", enabled, false,
                                  [self] {
                                    self.update([](SettingsView& v, Cx& cx) {
                                      v.check_notification_permission(cx);
                                    });
                                  })))
          .child(row_with(p, "测试通知", "立刻发一条，看看横幅和提示音；不对应任何会话。",
                          control(p, "发送", "notification-test", enabled, false, [self] {
                            self.update(
                                [](SettingsView& v, Cx& cx) { v.send_test_notification(cx); });
                          })));
  // The badge is the window's own: it is read again whatever the service
  // and the pipeline are doing.
  auto badge = card(p)
                   .id("badge-card")
                   .child(row_with(p, std::string(badge_title), badge_text(badge_),
                                   control(p, std::string(badge_button_text), "badge-permission",
                                           badge_ != BadgePermission::Unavailable, false, [self] {
                                             self.update([](SettingsView& v, Cx& cx) {
                                               v.badge_permission(cx);
                                             });
                                           })));
  auto body = ui::div()
                  .flex_col()
                  .gap(ui::rems(1))
                  .child(std::move(first))
                  .child(std::move(permission))
                  .child(std::move(badge));
  if (last_failure_)
    body =
        std::move(body).child(card(p)
                                  .id("notification-failure")
                                  .child(row_with(p, "最近一次没送达", *last_failure_, ui::div())));
  return body;
}

}  // namespace tarv::app::settings
