// The "手机远程" section: the relay link's state, the pairing of a new phone
// (its one-time QR code and the button that copies its link), the push and
// preview preferences, and the paired phones with a test push and a
// revocation each. The phone calls do not take the action pipeline: they
// work while another change runs and while the service is away, and each
// outcome shows in the status line. Device lists are read again after every
// phone call, and only the newest read is shown.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "integrations/pairing_offer.hpp"
#include "integrations/phone_link.hpp"
#include "settings/layout.hpp"
#include "settings/option_controls.hpp"
#include "settings/settings_view.hpp"
#include "tarv/client/methods.hpp"

namespace tarv::app::settings {

namespace {

struct PushSwitch {
  std::string_view id;
  std::string_view title;
  std::string_view description;
  std::string_view key;
  bool dependent;  // reacts only while pushes are on
  bool protocol::Settings::*value;
};

// On Linux the phone's push service is still the phone maker's; the texts
// say so without naming a desktop program.
const PushSwitch push_switches[] = {
    {"remote-push-enabled", "推送到已配对手机",
     "Agent 需要授权、回答、完成或失败时经中转服务器推送到手机；分类跟随「通知」设置。",
     "remote_push_enabled", false, &protocol::Settings::remote_push_enabled},
    {"remote-push-only-when-away", "仅在离开电脑时推送",
     "桌面窗口关闭、不在前台或超过 2 分钟无操作时才推送到手机，避免人在电脑前被打扰。",
     "remote_push_only_when_away", true, &protocol::Settings::remote_push_only_when_away},
    {"remote-push-include-title", "推送里显示会话标题",
     "推送会经过中转服务器和手机系统的推送服务，默认只写通用提醒；开启后仅附会话标题，绝不发送命令"
     "或对话正文。",
     "remote_push_include_title", true, &protocol::Settings::remote_push_include_title},
    {"remote-tunnel-enabled", "允许手机预览本机网页端口",
     "允许具备输入权限的已配对手机经端到端加密通道访问本机 localhost 预览服务，不暴露到公网。",
     "remote_tunnel_enabled", false, &protocol::Settings::remote_tunnel_enabled},
};

ui::Element small_text(std::string text, float size, std::uint32_t colour) {
  return ui::div()
      .text_size(ui::px(size))
      .line_height(ui::px(size + 6))
      .text_color(ui::rgb(colour))
      .child(ui::text(std::move(text)));
}

}  // namespace

void SettingsView::load_phones(Cx& cx) {
  if (!client_) return;
  const auto read = phone_reads_.begin();
  auto rx = background(
      cx, [client = client_] { return client->call<client::RemoteDevices>(protocol::NoParams{}); });
  if (!rx) {
    pipeline_.status_text = std::string(integrations::phone_failed_text);
    cx.notify();
    return;
  }
  tasks_.push_on(cx.executor(),
                 cx.spawn([rx = std::move(*rx),
                           read](ui::WeakEntity<SettingsView> self) mutable -> ui::Task<> {
                   auto result = co_await rx.recv();
                   if (!result) co_return;
                   self.update([&](SettingsView& v, Cx& cx) {
                     // A read begun before a revocation and answered after a later read
                     // would bring the revoked phone back: only a newer read is shown.
                     if (!v.phone_reads_.accept(read)) return;
                     if (*result)
                       v.phones_ = std::move(**result);
                     else
                       v.pipeline_.status_text = integrations::phone_failure_text(result->error());
                     cx.notify();
                   });
                 }));
}

void SettingsView::phones_changed(Cx& cx) {
  if (section_ == 1) load_phones(cx);
}

void SettingsView::test_phone_push(protocol::RemoteDevice phone, Cx& cx) {
  if (!client_) return;
  pipeline_.status_text = integrations::push_test_progress(phone.name);
  cx.notify();
  auto rx = background(cx, [client = client_, device = phone.device] {
    return client->call<client::RemotePushTest>(protocol::RemotePushTestParams{device});
  });
  if (!rx) {
    pipeline_.status_text = std::string(integrations::phone_failed_text);
    cx.notify();
    return;
  }
  tasks_.push_on(
      cx.executor(),
      cx.spawn([rx = std::move(*rx)](ui::WeakEntity<SettingsView> self) mutable -> ui::Task<> {
        auto result = co_await rx.recv();
        self.update([&](SettingsView& v, Cx& cx) {
          v.pipeline_.status_text = result ? integrations::push_test_text(*result)
                                           : std::string(integrations::push_test_ended_text);
          v.load_phones(cx);
          cx.notify();
        });
      }));
}

void SettingsView::revoke_phone(protocol::RemoteDevice phone, Cx& cx) {
  auto self = cx.weak_entity();
  cx.app().dialogs().prompt(integrations::revoke_prompt(phone.name),
                            [self, device = phone.device](std::optional<std::size_t> answer) {
                              if (answer != std::size_t{1}) return;
                              self.update([&](SettingsView& v, Cx& cx) { v.revoke(device, cx); });
                            });
}

void SettingsView::revoke(std::string device, Cx& cx) {
  if (!client_) return;
  auto rx = background(cx, [client = client_, device = std::move(device)] {
    return client->call<client::RemoteRevoke>(protocol::RemoteDeviceRef{device});
  });
  if (!rx) {
    pipeline_.status_text = std::string(integrations::phone_failed_text);
    load_phones(cx);
    cx.notify();
    return;
  }
  tasks_.push_on(
      cx.executor(),
      cx.spawn([rx = std::move(*rx)](ui::WeakEntity<SettingsView> self) mutable -> ui::Task<> {
        auto result = co_await rx.recv();
        self.update([&](SettingsView& v, Cx& cx) {
          if (result && !*result)
            v.pipeline_.status_text = integrations::phone_failure_text(result->error());
          v.load_phones(cx);
          cx.notify();
        });
      }));
}

void SettingsView::pair_phone(Cx& cx) {
  if (!client_) return;
  auto rx = background(cx, [client = client_] {
    return client->call<client::RemotePairBegin>(protocol::NoParams{});
  });
  if (!rx) {
    pipeline_.status_text = std::string(integrations::phone_failed_text);
    cx.notify();
    return;
  }
  tasks_.push_on(
      cx.executor(),
      cx.spawn([rx = std::move(*rx)](ui::WeakEntity<SettingsView> self) mutable -> ui::Task<> {
        auto result = co_await rx.recv();
        self.update([&](SettingsView& v, Cx& cx) {
          // A request that ended without an answer may still have changed
          // what the service holds; the device list is read again either way.
          if (result && !*result)
            v.pipeline_.status_text = integrations::phone_failure_text(result->error());
          else if (result)
            v.show_offer(std::move(**result), cx);
          v.load_phones(cx);
          cx.notify();
        });
      }));
}

void SettingsView::show_offer(protocol::RemoteOffer offer, Cx& cx) {
  auto made = integrations::make_pairing_offer(std::move(offer));
  if (!made) {
    pipeline_.status_text = std::string(integrations::phone_failed_text);
    return;
  }
  pairing_ = std::move(*made);
  // The code is redrawn as expired when its time comes, not at whatever
  // repaint happens next: a code left on screen must not look usable. The
  // time is kept on the window's clock, the one its timers run on.
  offer_lapses_at_ = cx.executor().clock().now_ms() +
                     integrations::offer_time_left(*pairing_, integrations::wall_clock_ms());
  arm_offer_timer(cx);
}

void SettingsView::arm_offer_timer(Cx& cx) {
  // At most a day at a time: an offer far in the future is looked at
  // again rather than given a timer the clock cannot hold.
  constexpr double day = 24.0 * 60 * 60 * 1000;
  const double wait = std::clamp(offer_lapses_at_ - cx.executor().clock().now_ms(), 0.0, day);
  auto self = cx.weak_entity();
  pairing_timer_ =
      ui::Timer(cx.executor(), ui::Millis(static_cast<std::int64_t>(std::ceil(wait))),
                [self] { self.update([](SettingsView& v, Cx& cx) { v.offer_lapsed(cx); }); });
}

void SettingsView::offer_lapsed(Cx& cx) {
  if (!pairing_) return;
  if (cx.executor().clock().now_ms() < offer_lapses_at_) {
    arm_offer_timer(cx);
    return;
  }
  pairing_->expired = true;
  cx.notify();
}

void SettingsView::copy_pairing_link(Cx& cx) {
  if (!pairing_ || !pairing_->valid_at(integrations::wall_clock_ms())) return;
  cx.app().write_to_clipboard(pairing_->offer.uri);
  pipeline_.status_text = std::string(integrations::link_copied_text);
  cx.notify();
}

void SettingsView::copy_pairing_image(Cx& cx) {
  if (!pairing_ || !pairing_->valid_at(integrations::wall_clock_ms())) return;
  cx.app().write_image_to_clipboard(pairing_->png);
  pipeline_.status_text = std::string(integrations::qr_copied_text);
  cx.notify();
}

ui::Element SettingsView::offer_card(const theme::Palette& p, Cx& cx) {
  const auto& offer = *pairing_;
  if (!offer.valid_at(integrations::wall_clock_ms())) {
    return card(p)
        .id("phone-offer")
        .child(
            row_with(p, "配对码已过期", std::string(integrations::offer_expired_text), ui::div()));
  }
  auto self = cx.weak_entity();
  auto text =
      ui::div()
          .flex_col()
          .flex_grow(1)
          .min_w(ui::px(0))
          .gap(ui::rems(0.5f))
          .child(ui::div()
                     .text_size(ui::px(13))
                     .font_weight(600)
                     .child(ui::text(std::string(integrations::offer_title_text))))
          .child(small_text(integrations::offer_expiry_text(offer.offer.expires_ms), 12.5f,
                            p.text_secondary))
          .child(small_text(std::string(integrations::offer_privacy_text), 12, p.text_muted))
          .child(ui::div()
                     .flex_row()
                     .gap(ui::rems(0.5f))
                     .child(control(p, "复制配对链接", "phone-copy-link", true, false,
                                    [self] {
                                      self.update(
                                          [](SettingsView& v, Cx& cx) { v.copy_pairing_link(cx); });
                                    }))
                     .child(control(p, "复制二维码图片", "phone-copy-qr", true, false, [self] {
                       self.update([](SettingsView& v, Cx& cx) { v.copy_pairing_image(cx); });
                     })));
  return card(p)
      .id("phone-offer")
      .child(ui::div()
                 .flex_row()
                 .items_center()
                 .gap(ui::rems(1.25f))
                 .p(ui::rems(1))
                 .child(integrations::qr_element(offer.code, 184)
                            .id("phone-qr")
                            .rounded(6)
                            .overflow_hidden())
                 .child(std::move(text)));
}

ui::Element SettingsView::phones_body(const theme::Palette& p, Cx& cx) {
  auto self = cx.weak_entity();
  // Without a relay no code could ever be used: the row says what is
  // missing instead of offering one.
  const bool relay = integrations::relay_configured(phones_);
  auto connection =
      card(p)
          .id("phone-connection")
          .child(row_with(p, "连接", integrations::relay_text(phones_),
                          control(p, "配对新手机…", "phone-pair", relay, false, [self] {
                            self.update([](SettingsView& v, Cx& cx) { v.pair_phone(cx); });
                          })));

  auto pushes = card(p);
  for (const auto& s : push_switches) {
    const bool on = settings_.*s.value;
    const bool enabled = !s.dependent || settings_.remote_push_enabled;
    auto toggle = switch_control(p, std::string(s.id), std::string(s.title), on, enabled,
                                 [self, key = std::string(s.key), value = s.value] {
                                   self.update([&](SettingsView& v, Cx& cx) {
                                     json::Object patch;
                                     patch.set(key, json::Value(!(v.settings_.*value)));
                                     v.save_settings(std::move(patch), false, "正在保存设置…", cx);
                                   });
                                 });
    pushes = std::move(pushes).child(
        row_with(p, std::string(s.title), std::string(s.description), std::move(toggle)));
  }

  auto body = ui::div()
                  .id("phone-section")
                  .flex_col()
                  .gap(ui::rems(1))
                  .child(std::move(connection))
                  .child(std::move(pushes));
  if (pairing_ && relay) body = std::move(body).child(offer_card(p, cx));

  auto devices = card(p).id("phone-devices");
  const bool none = !phones_ || phones_->devices.empty();
  if (none) {
    devices =
        std::move(devices).child(ui::div()
                                     .p(ui::rems(1))
                                     .text_size(ui::px(12.5f))
                                     .text_color(ui::rgb(p.text_muted))
                                     .child(ui::text(std::string(integrations::no_phones_text))));
  } else {
    for (const auto& phone : phones_->devices) {
      auto buttons = ui::div().flex_row().items_center().gap(ui::rems(0.5f));
      if (phone.push_registered)
        buttons = std::move(buttons).child(
            control(p, "测试推送", "phone-push-test-" + phone.device, true, false, [self, phone] {
              self.update([&](SettingsView& v, Cx& cx) { v.test_phone_push(phone, cx); });
            }));
      buttons = std::move(buttons).child(
          control(p, "撤销…", "phone-revoke-" + phone.device, true, false, [self, phone] {
            self.update([&](SettingsView& v, Cx& cx) { v.revoke_phone(phone, cx); });
          }));
      devices = std::move(devices).child(
          row_with(p, phone.name, integrations::device_detail(phone), std::move(buttons))
              .id("phone-" + phone.device));
    }
  }
  return std::move(body).child(std::move(devices));
}

}  // namespace tarv::app::settings
