/*
 * Words a restart of the background service from the question through the progress line to the
 * closing notice. Answers are known by position alone, so the reply must be read with the same
 * counts that shaped the question.
 */
#include "window/core_restart.hpp"

#include <fmt/format.h>

namespace tarv::app::restart {

Question prompt(std::uint64_t running, std::uint64_t resumable, std::uint64_t stale) {
  Question q;
  q.title = "重启后台服务？";
  if (running == 0) {
    q.detail = "当前没有运行中的会话。重启会平稳关闭旧后台服务并立即重新连接，通常只需 1 秒。";
    q.answers = {"取消", "重启后台服务"};
  } else if (stale != 0) {
    q.detail = fmt::format(
        "当前有 {} 个运行中的会话（其中 {} 个的旧运行副本已失效）。\n• "
        "重启并停止会话（推荐）：彻底刷新系统权限与运行副本；其中 {} 个支持官方恢复的 Agent "
        "再次打开会自动接续，其余会话需手动重开。\n• "
        "仅重启后台服务：保留现有会话不断开，但不会刷新已有异常旧会话的权限告警。",
        running, stale, resumable);
    // Stale copies move the stopping answer up to index 1; `stops_sessions` relies on this order,
    // so change both together.
    q.answers = {"取消", "重启并停止会话", "仅重启后台服务"};
  } else {
    q.detail = fmt::format(
        "当前有 {} 个运行中的会话。\n• 仅重启后台服务：保留现有会话不断开，后台会重新接入它们。\n"
        "• 重启并停止会话：先停止运行中的会话再重启后台；其中 {} 个支持官方恢复的 Agent "
        "再次打开会自动接续。",
        running, resumable);
    q.answers = {"取消", "仅重启后台服务", "重启并停止会话"};
  }
  return q;
}

// Cancel, index 0, also gives false, so this result alone can't tell it from a restart that keeps
// sessions. With 3 running, answer 2 stops them if `stale` is 0, answer 1 if it is 1.
bool stops_sessions(std::size_t answer, std::uint64_t running, std::uint64_t stale) {
  if (running == 0) return false;
  return answer == (stale != 0 ? 1u : 2u);
}

std::string progress_text(bool stop_sessions) {
  return stop_sessions ? "正在停止旧会话并重启后台服务…" : "正在重启后台服务…";
}

Outcome outcome(const client::Result<void>& reconnected,
                const std::optional<protocol::CoreShutdownResult>& shutdown, bool stop_sessions,
                std::uint64_t stale) {
  using status::NoticeTone;
  // A failed reconnect outranks any shutdown result and leaves the tone unset.
  if (!reconnected)
    return {std::nullopt,
            "重启后台服务失败：" + reconnected.error().render() + "。可点击“重新连接”重试。"};
  if (stop_sessions) {
    if (shutdown && shutdown->remaining_live_sessions > 0)
      return {NoticeTone::Warning,
              fmt::format("后台服务已重启，但仍有 {} 个会话未能在时限内停止；请稍候刷新或手动停止"
                          "这些会话。",
                          shutdown->remaining_live_sessions)};
    return {NoticeTone::Success,
            "后台服务已重启并刷新会话；支持官方恢复的 Agent 打开后会自动接续。"};
  }
  // Reached only when sessions were kept; after a stop, `stale` is ignored.
  if (stale > 0)
    return {NoticeTone::Warning,
            fmt::format("后台服务已重启；原有 {} 个异常旧会话保持未停，如需刷新权限请点击「重启"
                        "后台服务」并选「重启并停止会话」。",
                        stale)};
  return {NoticeTone::Success, "后台服务已重启并重新连接。"};
}

}  // namespace tarv::app::restart
