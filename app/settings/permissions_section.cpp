// The "系统权限与后台" section: the service's health with restart and
// quit-all (the window's own operations), the project folder as the service
// can read it, the notification permission, and what Linux offers the two
// programs (the desktop portal, systemd-inhibit for keep-awake). One
// refresh reads it all on a thread of its own; only the newest refresh on
// the same connection is applied. Nothing here opens system settings:
// Linux has no such panes, so each row says what to do instead.

#include "settings/layout.hpp"
#include "settings/option_controls.hpp"
#include "settings/permission_rows.hpp"
#include "settings/settings_view.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/text/white_space.hpp"
#include "widgets/buttons.hpp"

namespace tarv::app::settings {

struct SettingsView::PermissionsRead {
  LinuxServices services;
  std::optional<protocol::SystemPermissionsResult> access;
  std::optional<protocol::CoreStatusResult> core;
  std::optional<protocol::Permission> permission;
  BadgePermission badge = BadgePermission::Unavailable;
};

void SettingsView::refresh_permissions(Cx& cx) {
  const auto seq = ++permissions_seq_;
  const auto generation = client_ ? client_->generation() : 0;
  const bool ready = connected();
  std::optional<std::string> folder;
  if (!text::trim_white_space(cwd_).empty()) folder = cwd_;
  permissions_loading_ = true;
  auto rx = background(cx, [client = client_, ready, folder] {
    PermissionsRead out;
    out.services = probe_linux_services();
    out.badge = read_badge_permission();
    if (!ready || !client) return out;
    if (auto a = client->call<client::SystemPermissions>(protocol::SystemPermissionsParams{folder}))
      out.access = std::move(*a);
    if (auto c = client->call<client::CoreStatus>(protocol::NoParams{})) out.core = std::move(*c);
    if (auto p = client->call<client::NotificationPermission>(protocol::PermissionParams{false}))
      out.permission = std::move(*p);
    return out;
  });
  if (!rx) {
    // No thread for the check: the rows keep what they showed, and the
    // re-check buttons work again rather than staying on "检查中…".
    permissions_loading_ = false;
    cx.notify();
    return;
  }
  tasks_.push_on(cx.executor(),
                 cx.spawn([rx = std::move(*rx), seq,
                           generation](ui::WeakEntity<SettingsView> self) mutable -> ui::Task<> {
                   auto result = co_await rx.recv();
                   self.update([&](SettingsView& v, Cx& cx) {
                     // An older refresh would put back what a newer one replaced; the
                     // newer one ends the checking state.
                     if (seq != v.permissions_seq_) return;
                     v.permissions_loading_ = false;
                     // The check ended without an answer: as for a thread that never
                     // started, the rows stay and the buttons work again.
                     if (!result) {
                       cx.notify();
                       return;
                     }
                     // Read on a connection that is gone: nothing of it is shown, and
                     // the re-check buttons work again instead of staying on "检查中…".
                     if (generation != (v.client_ ? v.client_->generation() : 0)) {
                       cx.notify();
                       return;
                     }
                     v.linux_services_ = result->services;
                     v.badge_ = result->badge;
                     v.disk_access_ = std::move(result->access);
                     v.core_status_ = std::move(result->core);
                     if (result->permission) v.permission_ = std::move(result->permission);
                     cx.notify();
                   });
                 }));
  cx.notify();
}

namespace {

ui::Element badge_row(const theme::Palette& p, std::string id, std::string title,
                      const BadgeRow& row, ui::Element controls) {
  return row_with_badge(p, std::move(title), row.badge, id + "-badge", tone_colour(p, row.tone),
                        row.description, std::move(controls))
      .id(std::move(id));
}

}  // namespace

ui::Element SettingsView::permissions_body(const theme::Palette& p, ui::Window& window, Cx& cx) {
  auto self = cx.weak_entity();
  auto* w = &window;
  const bool ready = connected();
  const bool advised = restart_advised(core_status_);

  auto restart = control(p, "重启后台服务", "permissions-restart-core", true, false,
                         [w] { w->dispatch_action("tarv::RestartCore"); });
  if (advised) restart = std::move(restart).bg(ui::rgba(p.selected_fill)).font_weight(600);
  auto service = card(p).child(badge_row(
      p, "permissions-service", "后台服务", service_row(ready, permissions_loading_, core_status_),
      ui::div()
          .flex_row()
          .gap(ui::rems(0.5f))
          .child(std::move(restart))
          .child(control(p, "完全退出", "permissions-quit-all", true, false,
                         [w] { w->dispatch_action("tarv::QuitAll"); }))));

  auto recheck = [&](std::string id) {
    return control(
        p, permissions_loading_ ? "检查中…" : "重新检查", std::move(id), !permissions_loading_,
        false, [self] { self.update([](SettingsView& v, Cx& cx) { v.refresh_permissions(cx); }); });
  };
  auto files = card(p).child(
      row_with(p, "文件访问", std::string(file_access_text), recheck("permissions-recheck")));
  if (!text::trim_white_space(cwd_).empty()) {
    const auto access = disk_access_ ? disk_access_->cwd_access : std::nullopt;
    const auto row = folder_row(cwd_, permissions_loading_, access);
    files = std::move(files).child(
        badge_row(p, "permissions-cwd", "当前项目目录访问", row,
                  access == "denied" ? recheck("permissions-cwd-recheck") : ui::div()));
  }

  auto notices = card(p).child(badge_row(
      p, "permissions-notifications", "系统通知权限", notification_row(permission_),
      control(p, "通知设置", "permissions-jump-notifications", true, false,
              [self] { self.update([](SettingsView& v, Cx& cx) { v.show_section(2, cx); }); })));

  auto desktop = card(p)
                     .child(badge_row(p, "permissions-portal", "桌面门户",
                                      portal_row(linux_services_, permissions_loading_), ui::div()))
                     .child(badge_row(p, "permissions-keep-awake", "保持唤醒",
                                      keep_awake_row(linux_services_, permissions_loading_,
                                                     settings_.keep_awake),
                                      ui::div()));

  return ui::div()
      .id("permissions-section")
      .flex_col()
      .gap(ui::rems(1))
      .child(std::move(service))
      .child(std::move(files))
      .child(std::move(notices))
      .child(std::move(desktop));
}

}  // namespace tarv::app::settings
