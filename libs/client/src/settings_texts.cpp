/*
 * Checks what the user typed into the settings and builds requests from it, and puts errors,
 * notification states and an integration's condition into Chinese sentences. The request builders
 * return either finished params or a message to show, and send nothing themselves. Error texts go
 * through a table of known codes, then the refusal messages, then a general sentence. The
 * integration texts are worked out from the object's fields on each call, so they are only as
 * fresh as its last diagnosis.
 */
#include "tarv/client/settings_texts.hpp"

#include <ctime>
#include <filesystem>
#include <utility>

#include "tarv/client/refusal_messages.hpp"
#include "tarv/json/parse.hpp"
#include "tarv/json/write.hpp"
#include "tarv/protocol/paths.hpp"

namespace tarv::api {
namespace {

using client::Error;
using client::fail;

// The code points a user can type as blank space, ASCII or not (an input
// method easily puts an ideographic space into a field).
std::size_t blank_length(std::string_view s, std::size_t at) {
  // Needs at < s.size(), since the first byte is read without a check. The result is the blank's
  // length in bytes, or 0 when no blank starts here.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
  const std::size_t left = s.size() - at;
  const unsigned char c = b(0);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (left >= 2 && c == 0xc2 && (b(1) == 0x85 || b(1) == 0xa0)) return 2;
  if (left < 3) return 0;
  // Joins the payload bits of a three-byte UTF-8 sequence: e3 80 80 gives 0x3000, the ideographic
  // space. The value counts only after the next line has confirmed the lead and continuation
  // bytes.
  const unsigned cp = ((c & 0x0fu) << 12) | ((b(1) & 0x3fu) << 6) | (b(2) & 0x3fu);
  if ((c & 0xf0) != 0xe0 || (b(1) & 0xc0) != 0x80 || (b(2) & 0xc0) != 0x80) return 0;
  const bool blank = cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200a) || cp == 0x2028 ||
                     cp == 0x2029 || cp == 0x202f || cp == 0x205f || cp == 0x3000;
  return blank ? 3 : 0;
}

// Returns a view into s, so the caller's text must outlive it.
std::string_view trim(std::string_view s) {
  while (!s.empty()) {
    const std::size_t n = blank_length(s, 0);
    if (n == 0) break;
    s.remove_prefix(n);
  }
  // From the end: find the last non-blank start by scanning forward.
  std::size_t end = 0;
  for (std::size_t at = 0; at < s.size();) {
    const std::size_t n = blank_length(s, at);
    if (n == 0) {
      // One byte at a time is enough: a continuation byte cannot start a blank, so the inside of a
      // character is not mistaken for one. For "a b " end moves to 1, then 3, and the inner space
      // is kept.
      at += 1;
      end = at;
    } else {
      at += n;
    }
  }
  return s.substr(0, end);
}

bool has_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }
bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

// One item that is not a string spoils the whole list; "[]" gives an empty list, while empty text
// is no list at all.
std::optional<std::vector<std::string>> text_list(std::string_view json_text) {
  auto value = json::parse(json_text);
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<std::string> list;
  for (const auto& item : value->as_array()) {
    if (!item.is_string()) return std::nullopt;
    list.push_back(item.as_string());
  }
  return list;
}

std::string replace_all(std::string text, std::string_view hole, std::string_view with) {
  // The search resumes behind the inserted text, so a name that itself contains "{}" is not filled
  // again. The hole must not be empty.
  for (std::size_t at = text.find(hole); at != std::string::npos;
       at = text.find(hole, at + with.size()))
    text.replace(at, hole.size(), with);
  return text;
}

std::string with_name(std::string_view pattern, std::string_view name) {
  return replace_all(std::string(pattern), "{}", name);
}

// Null covers both a missing key and a value that is not a string.
const std::string* text_member(const json::Value& object, std::string_view key) {
  const json::Value* member = object.find(key);
  return member ? member->if_string() : nullptr;
}

constexpr std::pair<std::string_view, std::string_view> advice_by_code[] = {
    {"hooks_missing", "状态 Hook 未能写入，请点“重新检查”；仍失败时查看详细诊断。"},
    {"hook_trust_pending",
     "Codex 还没有信任 TARV-vezu 的 Hook。请点“重新检查”，或在 Codex 中执行 /hooks 确认。"},
    {"hook_disabled_in_agent",
     "你在 Agent 中停用了 TARV-vezu 的 Hook，TARV-vezu 不会替你启用；需要时请在 Agent 的 /hooks "
     "中重新启用。"},
    {"explicit_consent_required", "任务状态已关闭；开启后自动写入状态 Hook。"},
    {"official_command_timeout",
     "Agent 的官方命令未及时响应。请确认 Agent 可以正常运行，再明确重新诊断。"},
    {"official_command_failed",
     "Agent 的官方命令执行失败。请先在原生终端核对版本与可用性，再诊断。"},
    {"invalid_official_inventory", "当前 Agent 返回的插件清单无法识别，请核对版本并查看详细诊断。"},
    {"cli_unavailable", "尚未找到此 Agent 的可执行文件，请确认安装和命令路径后刷新。"},
};

constexpr std::pair<std::string_view, std::string_view> delivery_reasons[] = {
    {"invalid_delivery", "通知内容不合规，没有发送"},
    {"platform_delivery_failed", "系统拒绝了通知（权限或勿扰模式），重试多次后放弃"},
    {"platform_cancel_unavailable", "系统没能撤回旧通知"},
    {"notification_delivery_timeout", "系统 3 秒内没有接收，重试多次后放弃"},
    {"core_restarted_during_delivery", "发送时后台重启，不确定是否已显示"},
    {"notification_host_requires_app_bundle", "后台连不上桌面会话的消息总线，系统收不到它的通知"},
};

constexpr std::pair<std::string_view, std::string_view> health_reasons[] = {
    {"emitter_error", "转发程序出错"},
    {"no_matching_launch", "Hook 找不到对应的会话"},
    {"no_hook_after_prompt", "发送了内容，1 分钟内没有收到任何 Hook"},
    {"session_start_missing", "没有收到会话开始事件，后续事件对不上会话"},
    {"malformed_provider_payload", "Hook 内容无法解析"},
};

template <std::size_t N>
std::optional<std::string_view> look_up(
    const std::pair<std::string_view, std::string_view> (&table)[N], std::string_view key) {
  for (const auto& [k, text] : table)
    if (k == key) return text;
  return std::nullopt;
}

// "%m-%d %H:%M " in local time; nothing for an instant the calendar cannot show.
std::string local_minute(std::int64_t at_ms) {
  std::int64_t seconds = at_ms / 1000;
  // Division rounds toward zero, so times before 1970 need one step down: -1500 ms gives -1, then
  // -2 seconds.
  if (at_ms % 1000 < 0) --seconds;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!::localtime_r(&t, &local)) return {};
  char buffer[32];
  // The result has 12 characters, such as "03-07 09:05 "; the trailing space parts it from the
  // title that follows.
  const std::size_t n = std::strftime(buffer, sizeof buffer, "%m-%d %H:%M ", &local);
  return std::string(buffer, n);
}

}  // namespace

client::Result<json::Value> editor_settings_patch(std::string_view executable,
                                                  std::string_view args_text) {
  json::Object patch;
  // A blank field means no external editor: the patch carries an explicit null, and the args are
  // not even parsed.
  if (trim(executable).empty()) {
    patch.set("external_editor", nullptr);
    return json::Value(std::move(patch));
  }
  // The text is tested as typed, so a space before the slash is refused rather than trimmed away.
  if (!is_absolute(executable) || has_nul(executable))
    return fail("编辑器需要可执行文件的绝对路径。");
  auto args = text_list(args_text);
  if (!args) return fail("编辑器参数请按 JSON 列表填写，例如 [\"--wait\"]。");
  // 32 arguments pass and 33 do not. The length limit below counts bytes, so 1366 three-byte
  // characters (4098 bytes) are already too long.
  if (args->size() > 32) return fail("编辑器参数过多或包含无效字符。");
  for (const auto& arg : *args)
    if (arg.size() > 4096 || has_nul(arg)) return fail("编辑器参数过多或包含无效字符。");
  json::Array list(args->begin(), args->end());
  json::Object editor;
  editor.set("executable", std::string(executable));
  editor.set("args", std::move(list));
  patch.set("external_editor", std::move(editor));
  return json::Value(std::move(patch));
}

// Checks run from missing fields to the path, the list and then forbidden characters, and the
// first failure is the one shown.
client::Result<protocol::LauncherUpsertParams> launcher_settings_request(
    std::string id, std::string_view title, std::string_view executable, std::string_view args_text,
    bool visible) {
  if (trim(executable).empty() || trim(title).empty())
    return fail("请填写启动项名称和可执行文件。");
  if (!is_absolute(executable))
    return fail("启动项需要可执行文件的绝对路径；命令参数请填在下面的数组中。");
  auto args = text_list(args_text);
  if (!args) return fail("启动参数请按 JSON 列表填写，例如 [\"--flag\",\"含空格的参数\"]。");
  // The explicit length 3 is needed because the set begins with NUL; without it the view would be
  // empty and match nothing. The untrimmed title is searched, so even a trailing newline is
  // refused.
  if (title.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos ||
      has_nul(executable))
    return fail("名称或命令路径包含无效字符。");
  protocol::LauncherUpsertParams params;
  params.id = std::move(id);
  params.title = std::string(trim(title));
  params.command = std::string(executable);
  params.args = std::move(*args);
  params.visible = visible;
  return params;
}

protocol::ConsentParams integration_consent_request(std::string_view provider_id,
                                                    std::string_view revision, bool enabled) {
  // Filled by position, so the order must follow the fields of ConsentParams.
  return {std::string(provider_id), std::string(revision), enabled};
}

// Advice written for settings comes before the general refusal text. Unknown text is not shown to
// the user; it gets the closing sentence instead.
std::string settings_error_message(std::string_view text) {
  if (auto advice = look_up(advice_by_code, trim(text))) return std::string(*advice);
  if (auto refused = protocol::Refusal::of(text)) return std::string(refusals::message(*refused));
  return "请查看详细诊断，并核对当前设置或 Agent 状态。";
}

std::string settings_action_error(const Error& error) {
  // Only an explicit rejection allows the claim that nothing changed. Every other error, including
  // one without an rpc answer, leaves the outcome open, so the text asks the user to check first.
  if (error.rpc() && error.rpc()->is_rejected())
    return "后台已拒绝本次操作，未执行更改。" + settings_error_message(error.rpc()->message);
  return "操作结果尚未确认。" + settings_error_message(error.render()) +
         " 请刷新核对；涉及安装时先诊断，不自动重复执行。";
}

// Empty when the service gave no rpc error, or when its message is not a known refusal.
std::optional<protocol::Refusal> refusal(const Error& error) {
  if (!error.rpc()) return std::nullopt;
  return protocol::Refusal::of(error.rpc()->message);
}

std::string notification_failure_summary(const protocol::DeliveryFailure& failure) {
  // A missing time leaves the prefix out. With neither time, title nor known code, a failed
  // delivery reads "「任务通知」：发送失败。"
  const std::string time = failure.at ? local_minute(*failure.at) : std::string();
  const std::string title = failure.title && !failure.title->empty() ? *failure.title : "任务通知";
  std::string reason;
  // A known code decides the reason; with a missing or unfamiliar code, the state only tells an
  // uncertain delivery from a failed one.
  if (auto known =
          failure.error_code ? look_up(delivery_reasons, *failure.error_code) : std::nullopt)
    reason = *known;
  else
    reason = failure.state == "unknown" ? "不确定是否已显示" : "发送失败";
  return time + "「" + title + "」：" + reason + "。";
}

std::string notification_permission_summary(const protocol::Permission& permission) {
  const std::string& s = permission.status;
  if (s == "denied") return "系统未允许通知，请在系统通知设置中允许 TARV-vezu。";
  if (s == "available") return "已检测到桌面通知服务，展示效果由系统通知服务决定。";
  if (s == "notdetermined" || s == "not_determined")
    return "尚未请求系统权限，点击后才向系统申请。";
  if (s == "authorized" || s == "provisional" || s == "ephemeral") {
    // The alert style matters only once permission is given: the system may allow notifications
    // and still show no banner.
    if (permission.alert == "disabled")
      return "系统允许通知，但提醒样式是“无”，横幅不会出现；可在系统设置里改成“横幅”。";
    return "系统已允许通知；实际横幅仍受系统设置影响。";
  }
  // Any other status ends here, so an unfamiliar value is not reported as allowed.
  return "尚未确认系统通知权限；可以刷新或明确请求权限。";
}

std::string Integration::display_name() const { return title.empty() ? provider_id : title; }

std::string Integration::plugin_status() const {
  using protocol::IntegrationSetup;
  if (setup == IntegrationSetup::Hooks) {
    // Asked first, because before a diagnosis the installed flag says nothing the user should read
    // as a result.
    if (!diagnosed) return "正在检查状态 Hook";
    if (installed) return "状态 Hook 已写入";
    // Nothing installed is a problem while the integration is enabled, and the expected result
    // once it is off.
    return enabled ? "状态 Hook 未写入" : "状态 Hook 已移除";
  }
  if (setup == IntegrationSetup::LaunchExtension) {
    if (!diagnosed) return "插件／扩展待诊断";
    if (installed) return "扩展将在新会话加载";
    const std::string* reason = text_member(diagnostic, "reason");
    // No reason at all reads the same as a missing CLI; any other reason asks for attention.
    return !reason || *reason == "cli_unavailable" ? "未检测到插件／扩展" : "插件诊断需要处理";
  }
  return with_name("插件由 {} 内确认", display_name());
}

// Gives no lines unless hooks are installed and the diagnosis names the config file; otherwise
// exactly two, the files written and the backups.
std::vector<std::string> Integration::file_lines() const {
  if (setup != protocol::IntegrationSetup::Hooks || !installed) return {};
  const std::string* config = text_member(diagnostic, "config_path");
  if (!config) return {};
  std::vector<std::string> files{*config}, backups;
  constexpr std::string_view suffix = ".tarv-vezu.bak";
  const auto hook_file = std::filesystem::path(*config).filename();
  if (const json::Value* kept = diagnostic.find("backups"); kept && kept->is_array())
    for (const auto& b : kept->as_array()) {
      // Besides dropping foreign entries, the suffix test keeps the subtraction below from going
      // under zero.
      if (!b.is_string() || !b.as_string().ends_with(suffix)) continue;
      const std::string& backup = b.as_string();
      backups.push_back(backup);
      // A backup lies beside the real file it keeps (a linked hook file's
      // beside the link's target); another name is a second file changed,
      // Codex's trust records.
      const std::filesystem::path original(backup.substr(0, backup.size() - suffix.size()));
      // With hook file "hooks.json", a backup "hooks.json.tarv-vezu.bak" adds no file, while
      // "config.toml.tarv-vezu.bak" adds "config.toml" to those written.
      if (original.filename() != hook_file) files.push_back(original.string());
    }
  auto joined = [](const std::vector<std::string>& paths) {
    std::string out;
    for (const auto& path : paths) out += (out.empty() ? "" : "、") + protocol::tilde(path);
    return out;
  };
  std::vector<std::string> out{"已写入：" + joined(files)};
  out.push_back(backups.empty() ? std::string("原来没有这个文件，由 TARV-vezu 新建，不需要备份。")
                                : "改动前的原文件备份在：" + joined(backups));
  return out;
}

std::vector<std::string> Integration::warnings() const {
  std::vector<std::string> out;
  const std::string name = display_name();
  // Health is reported only while the integration is enabled; a reason missing from the table is
  // shown as it came.
  if (const std::string* reason = enabled ? text_member(health, "reason") : nullptr) {
    auto known = look_up(health_reasons, *reason);
    const std::string what = known ? std::string(*known) : "转发失败：" + *reason;
    out.push_back(with_name("状态 Hook 没有送达（最近一次：{}）。可点“重新检查”。", what));
  }
  const json::Value* listed = diagnostic.find("warnings");
  if (!listed || !listed->is_array()) return out;
  for (const auto& entry : listed->as_array()) {
    const std::string* code = entry.if_string();
    if (!code) continue;
    // Codes other than the two handled here add no warning.
    if (*code == "legacy_plugin_enabled")
      out.push_back(with_name(
          "{} 里 TARV-vezu 的旧插件 tarv-vezu-status 仍启用，可在插件管理中停用。", name));
    else if (*code == "old_tarv_plugin_enabled")
      out.push_back(
          with_name("{} 里还启用着旧版 TARV 的 tarv-notifications 插件，它在 TARV-vezu "
                    "的会话中会提示 Hook 失败。"
                    "不再使用旧版 TARV 时，可在 {} 的插件管理中停用它。",
                    name));
  }
  return out;
}

// The tests go from the earliest obstacle to the last, so the user sees the one step that comes
// next. Moving a later test up would hide an obstacle before it.
std::string Integration::vezu_step() const {
  using protocol::IntegrationSetup;
  const std::string name = display_name();
  if (!cli_installed)
    return "先确认本机已安装此 Agent；安装后点“重新检查”。已安装仍找不到时，可以在上面“本机 "
           "CLI”里指定路径。";
  if (setup == IntegrationSetup::Hooks) {
    if (!enabled)
      return with_name(
          "任务状态已关闭，TARV-vezu 已从 {} 的配置中移除自己的 "
          "Hook。重新开启会自动写回，只影响新会话。",
          name);
    if (!diagnosed) return "正在自动写入并检查状态 Hook…";
    // Evidence already received outranks readiness, which only promises that a new session will
    // bring it.
    if (verified) return "已收到官方接入证据；新会话仍会按自己的身份核实状态。";
    if (ready)
      return with_name("已自动接入；新建 {} 会话后，收到它的官方事件即确认任务状态。", name);
    // Without a reason the step falls back to "hooks_missing", which the advice table turns into
    // the hint to check again.
    const std::string* reason = text_member(diagnostic, "reason");
    return settings_error_message(reason ? std::string_view(*reason)
                                         : std::string_view("hooks_missing"));
  }
  // From here on the setup is not through hooks, so turning it on writes nothing at once; it
  // applies to new sessions.
  if (!enabled) return "开启任务状态后，配置只应用于新会话；你仍可直接使用原生终端。";
  if (!diagnosed) return "点击“重新检查”，检查接入的准备情况。";
  if (verified) return "已收到官方接入证据；新会话仍会按自己的身份核实状态。";
  if (setup == IntegrationSetup::LaunchExtension)
    return with_name("新建 {} 会话后自动加载本次扩展；收到官方事件才显示已核实。", name);
  return with_name("点击诊断获取安装指令，在 {} 的 /plugins 内安装、信任并 /reload，再新建会话。",
                   name);
}

}  // namespace tarv::api
