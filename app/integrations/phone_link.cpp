/*
 * Turns the service's phone-link answers into the sentences the settings show. States and statuses
 * arrive as plain strings and are matched one by one, with a general sentence at the end for
 * values not listed. A failed call goes through phone_failure_text, and times go through
 * local_time, so both read alike wherever they appear.
 */
#include "integrations/phone_link.hpp"

#include <fmt/format.h>

#include <ctime>

#include "tarv/client/refusal_messages.hpp"
#include "tarv/client/settings_texts.hpp"

namespace tarv::app::integrations {

std::string relay_text(const std::optional<protocol::RemoteDevicesResult>& phones) {
  if (!phones) return std::string(relay_unreachable_text);
  if (phones->relay == "online") return "已连上中转服务器，配对过的手机可以连进来。";
  if (phones->relay == "connecting") return "正在连接 TARV 的中转服务器…";
  if (phones->relay == "off") return "还没有配对手机，这台电脑不连接中转服务器。";
  if (phones->relay == "unconfigured") return std::string(relay_unconfigured_text);
  // The error is consulted only for a relay state not named above; one that maps to no known
  // refusal ends in the unreachable text.
  if (phones->error)
    if (auto refusal = protocol::Refusal::of(*phones->error))
      return std::string(refusals::message(*refusal));
  return std::string(relay_unreachable_text);
}

bool relay_configured(const std::optional<protocol::RemoteDevicesResult>& phones) {
  return !phones || phones->relay != "unconfigured";
}

std::string local_time(std::int64_t ms, const char* pattern) {
  // Whole seconds toward negative infinity: -1 ms is one millisecond
  // before the epoch, not the epoch itself.
  std::int64_t seconds = ms / 1000;
  // Division truncates toward zero, so -1500 ms gives -1 with remainder -500 and is corrected to
  // -2, while -2000 ms has no remainder and stays -2.
  if (ms % 1000 < 0) --seconds;
  const auto t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!::localtime_r(&t, &local)) return {};
  char buffer[64];
  const std::size_t n = std::strftime(buffer, sizeof buffer, pattern, &local);
  // strftime returns 0 when the text does not fit and leaves the buffer unspecified, so the length
  // comes from n: such a pattern yields an empty string.
  return std::string(buffer, n);
}

std::string when(std::int64_t ms) { return local_time(ms, "%m-%d %H:%M"); }

std::string device_detail(const protocol::RemoteDevice& phone) {
  std::string connection = phone.connected ? std::string("正在连接")
                           : phone.last_seen_ms
                               ? fmt::format("最近连接 {}", when(*phone.last_seen_ms))
                               : std::string("还没连接过");
  const std::string_view access = phone.can_input ? "可以输入" : "只看不输入";
  std::string_view push;
  // The environment matters only for a registered phone and the error only for an unregistered
  // one.
  if (phone.push_registered)
    push = phone.push_env == "sandbox" ? "已开启推送（开发）" : "已开启推送";
  else
    push = phone.push_error ? "推送已失效，重开手机 App 会自动恢复" : "未开启推送";
  return fmt::format("配对于 {} · {} · {} · {}", when(phone.paired_ms), connection, access, push);
}

std::string phone_failure_text(const client::Error& error) {
  if (auto refusal = api::refusal(error)) return std::string(refusals::message(*refusal));
  return std::string(phone_failed_text);
}

std::string push_test_text(const client::Result<protocol::RemotePushTestResult>& result) {
  // A failed call carries no status, so it must be handled before result is dereferenced.
  if (!result) return phone_failure_text(result.error());
  const auto& status = result->status;
  if (status == "ok") return "测试推送已发出，请留意手机锁屏通知。";
  if (status == "offline") return "这台电脑还没连上中转服务器，请稍后再试。";
  if (status == "disabled") return "中转服务器暂未配置推送密钥，当前无法发推送。";
  if (status == "unregistered" || status == "invalid_token")
    return "手机推送令牌已失效并自动清理，请重新打开手机 App 后再试。";
  if (status == "rate_limited") return "推送过于频繁，请稍后再试。";
  // An empty reason counts as none, which avoids a sentence with empty brackets.
  if (result->reason && !result->reason->empty())
    return fmt::format("测试推送没能发出（{}）。", *result->reason);
  return "测试推送没能发出，请稍后再试。";
}

std::string push_test_progress(std::string_view name) {
  return fmt::format("正在给“{}”发送测试推送…", name);
}

ui::Prompt revoke_prompt(std::string_view name) {
  ui::Prompt p;
  p.level = ui::PromptLevel::Warning;
  p.message = fmt::format("撤销“{}”？", name);
  p.detail = "它正在看的连接会立即断开，以后也不能再连这台电脑；要再用得重新扫码配对。";
  p.answers = {"取消", "撤销"};
  return p;
}

std::string offer_expiry_text(std::int64_t expires_ms) {
  return fmt::format("{} 前有效，只能配对一台手机。扫码后这台电脑会问你要不要允许。",
                     local_time(expires_ms, "%H:%M"));
}

}  // namespace tarv::app::integrations
