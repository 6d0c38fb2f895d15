#pragma once
// What the phone section says about the phone link, apart from drawing
// it: the relay's state, each paired phone's one-line description, the
// outcome of a test push, the question before a revocation, and which
// device list may still be shown when several reads overlap.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tarv/client/error.hpp"
#include "tarv/protocol/phone_link.hpp"
#include "tarv/ui/dialogs.hpp"

namespace tarv::app::integrations {

inline constexpr std::string_view relay_unreachable_text = "连不上中转服务器，稍后会自动重试。";
// No phone reaches a computer without a relay, and none ships with the
// program: the section says so and how to name one.
inline constexpr std::string_view relay_unconfigured_text =
    "需要中转服务器才能配对和连接手机，这台电脑还没有配置。请把中转服务器的地址写进环境变量 "
    "TARV_RELAY_URL（如 TARV_RELAY_URL=wss://relay.example.com/tarv/relay），再重启后台服务。";
inline constexpr std::string_view phone_failed_text = "没能完成，请稍后再试。";
inline constexpr std::string_view no_phones_text = "还没有配对的手机。";
inline constexpr std::string_view push_test_ended_text = "测试推送任务已结束。";
inline constexpr std::string_view link_copied_text =
    "已复制配对链接：在手机上打开它，和扫码一样；它也只能用一次。";

// The connection row's description; none: no list read yet.
std::string relay_text(const std::optional<protocol::RemoteDevicesResult>& phones);
// Whether the service was started with a relay; unknown until a list was
// read, and then a pairing is offered (the service refuses it if not).
bool relay_configured(const std::optional<protocol::RemoteDevicesResult>& phones);

// Milliseconds since the epoch as local `pattern` text (strftime); empty
// for an instant the calendar cannot show.
std::string local_time(std::int64_t ms, const char* pattern);
// "%m-%d %H:%M".
std::string when(std::int64_t ms);

// "配对于 … · connection · access · push".
std::string device_detail(const protocol::RemoteDevice& phone);

// A failed phone call: the refusal's own sentence when the service
// refused it, else the generic one (a lost connection, a timeout).
std::string phone_failure_text(const client::Error& error);

// What a finished test push says.
std::string push_test_text(const client::Result<protocol::RemotePushTestResult>& result);
std::string push_test_progress(std::string_view name);

// "撤销“name”？" with the answers 取消 and 撤销 (the second revokes).
ui::Prompt revoke_prompt(std::string_view name);

// "HH:MM 前有效，…": the offer card's second line.
std::string offer_expiry_text(std::int64_t expires_ms);

// Device lists are read again after every change, and reads overlap: a
// read answered late (begun before a revocation) must not bring back what
// a later read already showed gone. Each read takes a number when it
// starts; only a result newer than the last one shown is shown.
class LatestRead {
 public:
  std::uint64_t begin() { return ++started_; }
  // Whether the result of read `n` may replace what is shown.
  bool accept(std::uint64_t n) {
    if (n <= shown_) return false;
    shown_ = n;
    return true;
  }

 private:
  std::uint64_t started_ = 0;
  std::uint64_t shown_ = 0;
};

}  // namespace tarv::app::integrations
