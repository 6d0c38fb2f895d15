#pragma once
// The texts of the worktree commands: what a new worktree's purpose must
// hold, what the status says once it is built, and the user text of a
// failed worktree request.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarv/client/error.hpp"
#include "tarv/protocol/workspace.hpp"

namespace tarv::app::sidebar {

// What the new worktree's purpose input shows while empty.
inline constexpr std::string_view purpose_placeholder = "这个副本用来做什么？例如：修登录按钮";
inline constexpr std::string_view empty_purpose_text = "写一句这个副本用来做什么。";
// Said while not connected: the purpose stays in its input to send again.
inline constexpr std::string_view purpose_offline_text =
    "后台尚未连接，工作副本还没建；这句用途留在输入框里，连上后按回车再建。";

inline constexpr std::string_view no_foreign_text =
    "这个项目没有在外面建的工作副本可以接入（git worktree list 里只有已经显示的）。";

// The purpose as sent: trimmed; none when nothing is left.
std::optional<std::string> worktree_purpose(std::string_view typed);
// "正在建工作副本「{}」…".
std::string creating_text(std::string_view purpose);
// "已建好工作副本「{}」（分支 {}，从 {} 开始）；{}选一个 Agent 在里面开始。"
std::string created_text(const protocol::Worktree& w, const std::vector<std::string>& copied);
// The local day the service names the branch after: "%m%d".
std::string local_day(std::chrono::system_clock::time_point now);
// The remove question's text and its answers: "取消" first, then removing
// the worktree, and for a merged branch removing the branch with it.
struct RemovalWords {
  std::string message;
  std::vector<std::string> answers;
  friend bool operator==(const RemovalWords&, const RemovalWords&) = default;
};
RemovalWords removal_words(const protocol::Worktree& w, const protocol::WorktreeState& state);
// "工作副本和分支 {} 已移除。" or "工作副本已移除；分支 {} 还在，…".
std::string removed_text(std::string_view branch, bool with_branch);
// Cleaning a project's worktrees: which go without loss (and whether
// their branch goes with them) and which stay, with the reason.
struct CleanPlan {
  std::vector<std::pair<protocol::Worktree, bool>> removable;
  std::vector<std::string> kept;
};
// One worktree sorted by its inspection (none: it could not be inspected).
void sort_for_cleaning(CleanPlan& plan, const protocol::Worktree& w,
                       const std::optional<protocol::WorktreeState>& state);
// The question's text; "没有可以安全清理的工作副本：{}。" when nothing can go.
std::string clean_question(const CleanPlan& plan);
std::string nothing_to_clean_text(const CleanPlan& plan);
// "清理了 {} 个工作副本。" or "清理了 {} 个；没清掉：{}".
std::string cleaned_text(std::size_t removed, const std::vector<std::string>& failures);
// The user text of a failed worktree request.
std::string worktree_failure(const client::Error& error);

}  // namespace tarv::app::sidebar
