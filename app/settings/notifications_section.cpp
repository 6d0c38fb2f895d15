// The notifications section: which task notifications the service sends,
// with a summary and a sound or not, and the notification permission as
// the service reports it. On Linux the permission is the session's
// notification server and its capabilities; there is no system pane to
// open, so the row only reports.

#include "settings/layout.hpp"
#include "settings/settings_view.hpp"

namespace tarv::app::settings {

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
  auto permission = card(p).child(row_with(
      p, "系统通知权限",
      permission_ ? api::notification_permission_summary(*permission_) : std::string(), ui::div()));
  auto body =
      ui::div().flex_col().gap(ui::rems(1)).child(std::move(first)).child(std::move(permission));
  if (last_failure_)
    body = std::move(body).child(note(p, *last_failure_, p.warning).id("notification-failure"));
  return body;
}

}  // namespace tarv::app::settings
