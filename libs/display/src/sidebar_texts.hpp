#pragma once
// Every user-facing text of the sidebar projection, in one place: the status
// labels and the parts of relative times. Internal to the display library.

#include <string_view>

namespace tarv::display::texts {

// Asking the user to act.
inline constexpr std::string_view kAwaitingYou = "等待介入";
inline constexpr std::string_view kNeedsPermission = "需要授权";
inline constexpr std::string_view kSubAgentNeedsPermission = "子 Agent 需要授权";
inline constexpr std::string_view kNeedsAnswer = "需要回答";
inline constexpr std::string_view kSubAgentNeedsAnswer = "子 Agent 需要回答";

// The agent's turn.
inline constexpr std::string_view kSubmitted = "已发送";
inline constexpr std::string_view kRunning = "运行中";
inline constexpr std::string_view kUnconfirmed = "无法确认";
inline constexpr std::string_view kCompleted = "已完成";
inline constexpr std::string_view kTurnFinished = "本轮完成";
inline constexpr std::string_view kInterrupted = "已中断";
inline constexpr std::string_view kFailed = "失败";
inline constexpr std::string_view kQuotaExhausted = "额度已用完";
inline constexpr std::string_view kRateLimited = "已到用量上限";

// What is known of the agent's state.
inline constexpr std::string_view kIdle = "空闲";
inline constexpr std::string_view kIntegrationOff = "官方状态未启用";
inline constexpr std::string_view kAttachedAwaitingMessage = "已接上 · 发消息后同步状态";
inline constexpr std::string_view kIdentityConflict = "会话标识冲突";
inline constexpr std::string_view kStateUnverified = "任务状态待核实";
inline constexpr std::string_view kNotSynced = "尚未同步";
inline constexpr std::string_view kPlainTerminal = "普通终端";

// The process.
inline constexpr std::string_view kStarting = "正在启动";
inline constexpr std::string_view kProcessRunning = "进程运行";
inline constexpr std::string_view kStopped = "已停止";
inline constexpr std::string_view kRunUnconfirmed = "运行尚未确认";
inline constexpr std::string_view kProcessExited = "进程已退出";
inline constexpr std::string_view kStartFailed = "启动失败";
inline constexpr std::string_view kRunInterrupted = "运行被中断";

// Relative times: "刚刚", then a count and its unit.
inline constexpr std::string_view kJustNow = "刚刚";
inline constexpr std::string_view kMinutesSuffix = " 分钟";
inline constexpr std::string_view kHoursSuffix = " 小时";
inline constexpr std::string_view kDaysSuffix = " 天";
inline constexpr std::string_view kMonthsSuffix = " 个月";

}  // namespace tarv::display::texts
