// What the phone section says: the relay's state, each phone's line, a
// test push's outcome, a failed call, the offer's expiry line, and which
// of several overlapping device lists may be shown.

#include <stdlib.h>
#include <time.h>

#include <cstdint>

#include <gtest/gtest.h>

#include "integrations/phone_link.hpp"

namespace tarv::app::integrations {
namespace {

// The local time zone is UTC for the duration of a test.
class InUtc : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied into saved_ before setenv runs, because setenv may invalidate the
    // pointer getenv returned. saved_ stays empty only when TZ was not set at all; a TZ set to ""
    // is still saved.
    if (const char* tz = ::getenv("TZ")) saved_ = tz;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  // Puts TZ back as it was, unsetting it when there was none, since an empty TZ is not the same as
  // no TZ. tzset comes last so the C library picks up the restored zone.
  void TearDown() override {
    if (saved_)
      ::setenv("TZ", saved_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  std::optional<std::string> saved_;
};

// Carries the code as the message of an RpcError. PushTestOutcome relies on the difference from an
// error built from plain text: this one gets a sentence of its own, "connection lost" the general
// one.
client::Error refused(std::string code) {
  protocol::RpcError e;
  e.message = std::move(code);
  return client::Error(std::move(e));
}

TEST(PhoneLink, RelayText) {
  struct Case {
    std::optional<protocol::RemoteDevicesResult> phones;
    std::string_view want;
  };
  auto result = [](std::string relay, std::optional<std::string> error) {
    return protocol::RemoteDevicesResult{{}, std::move(relay), std::move(error)};
  };
  // The error counts only in the "failed" state: "online" with an error still reads as connected.
  // States match by exact case, so "Online" falls back to the unreachable text. A known code is
  // recognised with more text behind it, as in "remote_device_unknown: gone".
  const Case cases[] = {
      {std::nullopt, relay_unreachable_text},
      {result("online", "remote_device_unknown"), "已连上中转服务器，配对过的手机可以连进来。"},
      {result("connecting", std::nullopt), "正在连接 TARV 的中转服务器…"},
      {result("off", std::nullopt), "还没有配对手机，这台电脑不连接中转服务器。"},
      {result("Online", std::nullopt), relay_unreachable_text},
      {result("failed", "remote_device_unknown: gone"),
       "找不到这台手机，它可能已被移除，本次未执行。"},
      {result("failed", "handshake refused"), relay_unreachable_text},
      {result("unconfigured", std::nullopt), relay_unconfigured_text},
  };
  for (const auto& c : cases) EXPECT_EQ(relay_text(c.phones), c.want);
  EXPECT_NE(relay_unconfigured_text.find("TARV_RELAY_URL"), std::string_view::npos);
  EXPECT_FALSE(relay_configured(result("unconfigured", std::nullopt)));
  EXPECT_TRUE(relay_configured(result("off", std::nullopt)));
  // With no result yet, the relay counts as configured; only the "unconfigured" state says
  // otherwise.
  EXPECT_TRUE(relay_configured(std::nullopt));
}

TEST_F(InUtc, DeviceDetail) {
  struct Case {
    protocol::RemoteDevice phone;
    std::string_view want;
  };
  protocol::RemoteDevice base;
  base.paired_ms = 1'766'000'000'000;  // 12-17 19:33 UTC
  // Each case changes its own copy, so no change leaks from one phone into the next.
  auto with = [&](auto change) {
    auto p = base;
    change(p);
    return p;
  };
  const Case cases[] = {
      {base, "配对于 12-17 19:33 · 还没连接过 · 只看不输入 · 未开启推送"},
      {with([](auto& p) {
         p.connected = true;
         // 60 seconds after pairing, so 19:34. While connected is set the line leaves this time
         // out; the next case, without connected, shows it.
         p.last_seen_ms = 1'766'000'060'000;
         p.can_input = true;
         p.push_registered = true;
         p.push_env = "sandbox";
       }),
       "配对于 12-17 19:33 · 正在连接 · 可以输入 · 已开启推送（开发）"},
      {with([](auto& p) {
         p.last_seen_ms = 1'766'000'060'000;
         p.push_registered = true;
         // Only the exact text "sandbox" earns the development mark; a capital letter or a
         // trailing space loses it.
         p.push_env = "Sandbox ";
       }),
       "配对于 12-17 19:33 · 最近连接 12-17 19:34 · 只看不输入 · 已开启推送"},
      {with([](auto& p) { p.push_error = "token gone"; }),
       "配对于 12-17 19:33 · 还没连接过 · 只看不输入 · 推送已失效，重开手机 App 会自动恢复"},
  };
  for (const auto& c : cases) EXPECT_EQ(device_detail(c.phone), c.want);
}

TEST_F(InUtc, TimesRoundTowardThePast) {
  // One millisecond before the epoch belongs to the second before it. Dividing -1 by 1000 with
  // truncation would give 0 and show 1970-01-01 00:00:00.
  EXPECT_EQ(local_time(-1, "%Y-%m-%d %H:%M:%S"), "1969-12-31 23:59:59");
  EXPECT_EQ(when(0), "01-01 00:00");
  // The moment is 19:33:20, and the seconds are dropped, not rounded up.
  EXPECT_EQ(offer_expiry_text(1'766'000'000'000),
            "19:33 前有效，只能配对一台手机。扫码后这台电脑会问你要不要允许。");
}

TEST(PhoneLink, PushTestOutcome) {
  using R = client::Result<protocol::RemotePushTestResult>;
  auto status = [](std::string s, std::optional<std::string> reason = std::nullopt) {
    return R(protocol::RemotePushTestResult{std::move(s), std::move(reason)});
  };
  struct Case {
    R result;
    std::string_view want;
  };
  // A status without a sentence of its own shows its reason in brackets; an empty reason counts as
  // none, so no empty brackets appear.
  const Case cases[] = {
      {status("ok"), "测试推送已发出，请留意手机锁屏通知。"},
      {status("offline"), "这台电脑还没连上中转服务器，请稍后再试。"},
      {status("disabled"), "中转服务器暂未配置推送密钥，当前无法发推送。"},
      {status("unregistered"), "手机推送令牌已失效并自动清理，请重新打开手机 App 后再试。"},
      {status("invalid_token"), "手机推送令牌已失效并自动清理，请重新打开手机 App 后再试。"},
      {status("rate_limited"), "推送过于频繁，请稍后再试。"},
      {status("bad_gateway", "relay 502"), "测试推送没能发出（relay 502）。"},
      {status("bad_gateway", ""), "测试推送没能发出，请稍后再试。"},
      {R(std::unexpected(client::Error("connection lost"))), phone_failed_text},
      {R(std::unexpected(refused("remote_device_unknown"))),
       "找不到这台手机，它可能已被移除，本次未执行。"},
  };
  for (const auto& c : cases) EXPECT_EQ(push_test_text(c.result), c.want);
  EXPECT_EQ(push_test_progress("小米"), "正在给“小米”发送测试推送…");
}

TEST(PhoneLink, RevokeAsksFirst) {
  const auto p = revoke_prompt("我的手机");
  EXPECT_EQ(p.level, ui::PromptLevel::Warning);
  EXPECT_EQ(p.message, "撤销“我的手机”？");
  // Order is compared too: cancel is at index 0, revoke at index 1.
  EXPECT_EQ(p.answers, (std::vector<std::string>{"取消", "撤销"}));
}

TEST(PhoneLink, ALateReadNeverReplacesANewerOne) {
  struct Case {
    std::vector<int> arrivals;  // the order the reads' results come in (1-based)
    std::vector<bool> shown;
  };
  const Case cases[] = {
      {{1, 2, 3}, {true, true, true}},
      {{3, 1, 2}, {true, false, false}},
      {{2, 3, 1}, {true, true, false}},
  };
  for (const auto& c : cases) {
    LatestRead reads;
    // All reads begin before any result arrives, so they overlap. The arrivals name them by
    // number, which relies on a fresh LatestRead counting from 1. In {2, 3, 1}, read 2 is shown
    // although 3 is still under way, 3 replaces it, and 1 is refused as older.
    for (std::size_t i = 0; i < c.arrivals.size(); ++i) reads.begin();
    for (std::size_t i = 0; i < c.arrivals.size(); ++i)
      EXPECT_EQ(reads.accept(static_cast<std::uint64_t>(c.arrivals[i])), c.shown[i]);
  }
}

}  // namespace
}  // namespace tarv::app::integrations
