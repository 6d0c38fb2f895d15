// What the settings scene reads again on its own: when the window becomes
// active (the user may have installed or signed in to an agent, allowed
// notifications or changed a folder's permissions meanwhile) and when the
// header's refresh button is pressed. Each read applies only while it is
// the newest one and its connection is the current one.

#include "integrations/agent_attention.hpp"
#include "settings/settings_view.hpp"
#include "shell/background.hpp"
#include "shell/readiness.hpp"
#include "tarv/client/methods.hpp"

namespace tarv::app::settings {

void SettingsView::refresh_on_activate(Cx& cx) {
  switch (section_) {
    case 0:
      if (pipeline_.busy || !connected()) return;
      if (integrations::check_due_on_activation(readiness::get(cx.app()), integrations_))
        readiness::refresh_on_activate(client_, true, cx.app());
      return;
    case 2: refresh_notification_permission(cx); return;
    case 7: refresh_permissions(cx); return;
    default: return;
  }
}

void SettingsView::refresh_notification_permission(Cx& cx) {
  if (!client_) return;
  const auto read = notification_reads_.begin();
  const auto generation = client_->generation();
  struct Read {
    std::optional<protocol::Permission> permission;
    BadgePermission badge = BadgePermission::Unavailable;
  };
  auto rx = background(cx, [client = client_, ready = connected()] {
    Read out;
    if (ready)
      if (auto p = client->call<client::NotificationPermission>(protocol::PermissionParams{false}))
        out.permission = std::move(*p);
    out.badge = read_badge_permission();
    return out;
  });
  // No thread for the read: the record shown stays, the next activation asks again.
  if (!rx) return;
  tasks_.push_on(cx.executor(),
                 cx.spawn([rx = std::move(*rx), read,
                           generation](ui::WeakEntity<SettingsView> self) mutable -> ui::Task<> {
                   auto result = co_await rx.recv();
                   if (!result) co_return;
                   self.update([&](SettingsView& v, Cx& cx) {
                     // A read answered after a newer one would put back an older word.
                     if (!v.notification_reads_.accept(read)) return;
                     if (!v.client_ || v.client_->generation() != generation) return;
                     // A failed read keeps the record already shown.
                     if (result->permission) v.permission_ = std::move(result->permission);
                     v.badge_ = result->badge;
                     cx.notify();
                   });
                 }));
}

void SettingsView::refresh_pressed(Cx& cx) {
  if (pipeline_.busy || !connected() || pipeline_.refreshing) return;
  // A check already running is left to finish; its answer reloads the view.
  if (section_ == 0) readiness::run_check(client_, true, cx.app());
  reload(cx);
}

}  // namespace tarv::app::settings
