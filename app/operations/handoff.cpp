/*
 * Prepares text for handing to a running agent and words what became of it. Material is cleaned of
 * control characters and wrapped in a fenced block headed by its path and lines. Targets are the
 * live agents of one folder, at most eight, each marked when it cannot take input now. Errors and
 * results become sentences that promise nothing was pasted only where the reply supports it, since
 * a repeated send could paste twice.
 */
#include "operations/handoff.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "tarv/protocol/refusal.hpp"
#include "tarv/text/utf8.hpp"

namespace tarv::app::operations {

std::string clean(std::string_view text) {
  std::u32string in = text::decode_utf8(text);
  std::u32string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char32_t c = in[i];
    if (c == U'\r') {
      // The carriage return of a CR LF pair is dropped and its line feed follows on the next turn;
      // a lone carriage return becomes a line feed.
      if (i + 1 < in.size() && in[i + 1] == U'\n') continue;
      c = U'\n';
    }
    // Covers the C0 range except tab and line feed, then DEL and the C1 range.
    const bool control = (c < 0x20 && c != U'\t' && c != U'\n') || (c >= 0x7F && c <= 0x9F);
    if (!control) out.push_back(c);
  }
  while (!out.empty() && out.back() == U'\n') out.pop_back();
  // Trailing line feeds are gone by now, so file_material can put exactly one before the closing
  // fence.
  return text::encode_utf8(out);
}

std::string short_title(std::string_view title) {
  auto chars = text::decode_utf8(title);
  // Lengths are counted in code points, not bytes: 24 stay whole, while 25 are cut to 23 plus the
  // ellipsis, 24 again.
  if (chars.size() <= 24) return std::string(title);
  chars.resize(23);
  return text::encode_utf8(chars) + "…";
}

namespace {

std::optional<std::string> language(std::string_view path) {
  // Only the last path component is searched for a dot, so a.b/Makefile has no extension.
  const auto name =
      path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const auto ext = name.substr(dot + 1);
  std::string lower(ext);
  // The unsigned char parameter matters, because tolower is undefined for negative char values.
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "rs") return "rust";
  if (lower == "py") return "python";
  if (lower == "js" || lower == "mjs" || lower == "cjs") return "javascript";
  if (lower == "ts" || lower == "mts" || lower == "cts") return "typescript";
  if (lower == "md" || lower == "markdown") return "markdown";
  if (lower == "sh" || lower == "zsh" || lower == "bash") return "bash";
  if (lower == "yml") return "yaml";
  // An extension without a mapping is used as written if it has 1 to 10 ASCII characters or bytes
  // that isalnum accepts, which keeps spaces and backticks off the fence line.
  if (ext.empty() || ext.size() >= 11) return std::nullopt;
  if (!std::ranges::all_of(ext, [](unsigned char c) { return std::isalnum(c) != 0; }))
    return std::nullopt;
  return std::string(ext);
}

std::size_t longest_backticks(std::string_view body) {
  std::size_t longest = 0, run = 0;
  for (char c : body) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

bool live_agent(const protocol::Session& s) {
  return !s.details.archived && s.phase == domain::LaunchPhase::Running && s.details.provider_id;
}

}  // namespace

std::string file_material(std::string_view path, std::uint32_t first, std::uint32_t last,
                          std::string_view text) {
  const auto lines = first == last ? fmt::format("{}", first) : fmt::format("{}-{}", first, last);
  const auto body = clean(text);
  // The fence is one backtick longer than the longest run inside, so the body cannot close it: a
  // run of 3 gets a fence of 4, and a body without backticks gets 3.
  const std::string fence(std::max<std::size_t>(3, longest_backticks(body) + 1), '`');
  return fmt::format("{}:{}\n{}{}\n{}\n{}", path, lines, fence, language(path).value_or(""), body,
                     fence);
}

std::optional<std::string> target_blocker(const protocol::Session& s) {
  // The sentences returned here end in a comma, so a caller has to append the closing clause.
  if (s.details.archived || s.phase != domain::LaunchPhase::Running)
    return "目标会话已经不在运行，";
  const auto& attention = s.details.attention;
  // Waiting blocks unless the pending attention is of kind Idle; Waiting with no attention at all
  // blocks too.
  if (s.agent_state == domain::AgentState::Waiting &&
      (!attention || attention->reason.kind() != domain::AttentionReason::Kind::Idle))
    return "目标 Agent 正在等你确认或选权限，先在它的终端里处理，";
  return std::nullopt;
}

std::vector<HandoffTarget> send_targets(const std::vector<protocol::Session>& candidates,
                                        std::string_view folder,
                                        const std::optional<std::string>& preferred) {
  // These pointers refer into candidates, which must stay unchanged until the sessions are copied
  // out below.
  std::vector<const protocol::Session*> kept;
  for (const auto& s : candidates)
    if (s.cwd == folder && live_agent(s)) kept.push_back(&s);
  if (preferred) {
    auto it = std::ranges::find_if(kept, [&](const auto* s) { return s->launch_id == *preferred; });
    // Moves the preferred launch to the front and keeps the order of the rest: A, B, C with C
    // preferred becomes C, A, B. Doing this before the cut at eight keeps the preferred one in the
    // list.
    if (it != kept.end()) std::rotate(kept.begin(), it, it + 1);
  }
  std::vector<HandoffTarget> out;
  for (const auto* s : kept) {
    if (out.size() == 8) break;
    out.push_back({*s, target_blocker(*s).has_value()});
  }
  return out;
}

std::vector<SendEntry> send_entries(const std::vector<SendChoice>& choices,
                                    const std::optional<std::string>& reference,
                                    std::string_view reference_label) {
  std::vector<SendEntry> out;
  for (const auto& c : choices) {
    const auto name = short_title(c.title);
    SendEntry e;
    e.label = c.launch == reference ? fmt::format("{} · {}", reference_label, name)
                                    : fmt::format("发给 {}", name);
    e.launch = c.launch;
    e.icon = c.launcher;
    e.detail = c.status_word;
    e.tone = c.tone;
    if (c.blocked) e.hint = "等你确认中";
    out.push_back(std::move(e));
  }
  // With no choices, one entry without a launch explains the empty menu.
  if (out.empty())
    out.push_back(
        {"这个项目没有在运行的 Agent", std::nullopt, "", "", std::nullopt, protocol::Tone::Idle});
  return out;
}

std::optional<std::string> handoff_error(const client::Error& error, bool committing) {
  static constexpr std::pair<std::string_view, std::string_view> reasons[] = {
      {"handoff_target_waiting", "目标 Agent 正在等你确认或选权限，先在它的终端里处理，"},
      {"handoff_material_budget", "选中的内容太多，请少选一些，"},
      {"handoff_unsafe_control_character", "内容里有不能安全粘贴的控制字符，"},
      {"handoff_bracketed_paste_unavailable", "目标程序没有开启安全粘贴，可以拷贝后自己粘贴，"},
  };
  static constexpr std::string_view changed_codes[] = {"terminal_rebuilding",
                                                       "handoff_target_mismatch",
                                                       "handoff_target_unavailable",
                                                       "handoff_target_disconnected",
                                                       "handoff_viewer_unavailable",
                                                       "handoff_preview_changed",
                                                       "observe_only",
                                                       "inactive_viewer"};
  const auto& rpc = error.rpc();
  std::optional<std::string_view> reason;
  // Only an RPC error whose message parses as a refusal can yield a reason; other failures fall
  // through to the general answers.
  const auto refusal = rpc ? protocol::Refusal::of(rpc->message) : std::nullopt;
  if (refusal) {
    const auto code = refusal->code();
    for (const auto& [c, r] : reasons)
      if (c == code) reason = r;
    if (std::ranges::find(changed_codes, code) != std::end(changed_codes))
      reason = "目标终端的运行或连接刚刚变了，请再发一次，";
  }
  if (reason) {
    // During a commit a known reason is not enough: unless the RPC error counts as rejected, the
    // text may have arrived, so the user is told to look before sending again.
    if (committing && !(rpc && rpc->is_rejected()))
      return "不确定是否已经送到，请先看一眼目标终端，不要重复发送。";
    return fmt::format("{}{}", *reason, nothing_pasted);
  }
  // An unexplained commit failure gives no sentence, which leaves the wording to the caller.
  if (committing) return std::nullopt;
  return fmt::format("暂时发不过去，等目标终端显示出来再试，{}", nothing_pasted);
}

bool delivered(const protocol::Handoff& result) {
  // All three conditions must hold; a result marked as submitted does not count as delivered to
  // the input box.
  return result.operation_state == protocol::OperationState::Succeeded &&
         result.delivery == "forwarded_to_holder" && !result.submitted;
}

std::string delivery_feedback(const protocol::Handoff& result) {
  return delivered(result) ? "已送到输入框，没有自动按回车；核对后自己发送。"
                           : "不确定是否已经送到，请先看一眼目标终端，不要重复发送。";
}

}  // namespace tarv::app::operations
