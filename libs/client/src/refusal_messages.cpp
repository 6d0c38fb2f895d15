/*
 * Turns a refusal from the service into the Chinese sentence shown to the user. A table of exact
 * codes is searched first, and a code without a row falls back to one sentence for its kind. A new
 * code therefore gets a usable text without a change here, and needs a row only when its kind says
 * too little.
 */
#include "tarv/client/refusal_messages.hpp"

#include <array>
#include <utility>

namespace tarv::refusals {
namespace {

// Refusals with a sentence of their own (or one they share with others).
constexpr std::pair<std::string_view, std::string_view> own_texts[] = {
    {"live_session_limit",
     "同时运行中的会话已达到本机上限，本次未启动。请先停止不再运行的会话后再试。"},
    {"close_requires_verified_official_identity",
     "官方会话身份尚未核实，不能直接归档运行中的 "
     "Agent。可继续使用当前会话；确认不再需要该运行时，再明确停止。"},
    {"official_recovery_identity_not_verified",
     "官方会话身份尚未核实，不能直接归档运行中的 "
     "Agent。可继续使用当前会话；确认不再需要该运行时，再明确停止。"},
    {"physical_execution_already_ended", "这次运行已经结束，本次没有执行。"},
    {"launch_exited", "这次运行已经结束，本次没有执行。"},
    {"invalid_title", "名称不符合要求，本次未保存。请重新输入不含控制字符的名称。"},
    {"unsafe_session_title", "名称不符合要求，本次未保存。请重新输入不含控制字符的名称。"},
    {"invalid_workspace_title", "名称不符合要求，本次未保存。请重新输入不含控制字符的名称。"},
    {"stale_session_launch", "目标会话的运行已经变化，本次操作未执行。请同步后重新选择当前运行。"},
    {"stale_archive_launch", "目标会话的运行已经变化，本次操作未执行。请同步后重新选择当前运行。"},
    {"stale_recovery_launch", "目标会话的运行已经变化，本次操作未执行。请同步后重新选择当前运行。"},
    {"stale_launch", "目标会话的运行已经变化，本次操作未执行。请同步后重新选择当前运行。"},
    {"launch_not_attached", "终端正在重新连接，请稍后再试。"},
    {"launch_not_attached_after_exact_recovery", "终端正在重新连接，请稍后再试。"},
    {"terminal_rebuilding", "终端正在重新连接，请稍后再试。"},
    {"request_conflict", "此操作标识已用于另一组参数；未重复执行，请先核对上次操作。"},
    {"unknown_request",
     "还没有找到上次操作的确认记录；这不能证明操作未发生。请重新同步并核对原运行，不要重复启动。"},
    {"workspace_permission_denied",
     "没有访问这个文件夹的权限。请确认当前用户可以读写这个文件夹（所有者与权限位）后重试。"},
    {"agent_check_busy", "上一次检查还没结束，请稍后再试。"},
    {"file_too_large_to_edit", "文件太大，只能查看，不能在这里编辑。"},
    {"binary_file_is_read_only", "这是二进制文件，只能查看。"},
    {"snapshot_project_too_large",
     "这个文件夹太大（超过 300 MB 或 2 万个文件，大于 2 MB 的文件不算），不记录每一轮的改动；有 "
     ".gitignore 的 Git 项目通常不会这样。"},
    {"remote_image_too_large", "图片太大（单张最多 10 MB）。"},
    {"remote_image_unknown", "图片传输中断了，请重新发送。"},
    {"remote_image_out_of_order", "图片传输中断了，请重新发送。"},
    {"remote_file_too_large",
     "文件超过了手机在线查看的大小上限（普通文件 200 MB、音视频 2 GB），请在电脑上查看。"},
    {"handoff_target_mismatch", "目标终端的运行或连接刚刚变了，请再发一次。"},
    {"handoff_target_disconnected", "目标终端的运行或连接刚刚变了，请再发一次。"},
    {"handoff_viewer_unavailable", "目标终端的运行或连接刚刚变了，请再发一次。"},
    {"invalid_params", "请求内容不完整或格式不对，本次未执行。"},
};

// Every other refusal speaks for its kind.
std::string_view kind_text(protocol::RefusalKind kind) {
  using K = protocol::RefusalKind;
  // Without a default label, a compiler that warns about unhandled enumerators can point here when
  // a kind is added.
  switch (kind) {
    case K::Stale: return "目标已经变化，本次操作未执行。请同步后重新选择。";
    case K::Unconfirmed: return "没能确认程序已经停止，本次没有继续执行。请稍后核对状态再试。";
    case K::Unverified: return "Agent 的官方会话身份尚未核实，本次未执行。请等核实后再试。";
    case K::Invalid: return "请求内容不符合要求，本次未执行。请检查输入后重试。";
    case K::Busy: return "后台正忙，本次未执行。请稍后再试。";
    case K::Limit: return "已达到数量或大小上限，本次未执行。请先清理后再试。";
    case K::Conflict: return "与其他更改冲突，本次未执行。请同步后重试。";
    case K::Unsupported: return "当前 Agent、仓库或程序不支持这项操作，本次未执行。";
    case K::Unavailable: return "需要的内容不存在或暂时无法访问，本次未执行。请确认后重试。";
    case K::NotAllowed: return "当前状态下不允许这项操作，本次未执行。";
    // Unlike its neighbours, this text must not say that nothing was executed: the outcome is
    // unknown, and a user told otherwise might repeat the operation.
    case K::Uncertain: return "后台尚未确认这次操作的结果；不会自动重复执行，请先核对后再决定。";
  }
  // Reached only by a value outside the cases above; it gets the same sentence as Invalid.
  return "请求内容不符合要求，本次未执行。请检查输入后重试。";
}

}  // namespace

// The returned view points at a string literal, so it stays valid after the refusal is gone.
std::string_view message(protocol::Refusal refusal) {
  const std::string_view code = refusal.code();
  // Codes compare whole and the first match wins, so a second row for the same code would have no
  // effect. For example, "launch_exited" gets its own sentence whatever its kind is.
  for (const auto& [own, text] : own_texts)
    if (own == code) return text;
  return kind_text(refusal.kind());
}

}  // namespace tarv::refusals
