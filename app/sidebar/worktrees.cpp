/*
 * Builds the texts shown for worktree commands and sorts worktrees for a clean-up. Nothing is kept
 * between calls, so each text follows from its arguments. A clean-up passes one CleanPlan through
 * sort_for_cleaning for each worktree. The plan's two lists then feed clean_question, or
 * nothing_to_clean_text, which reads the kept reasons alone. cleaned_text words the outcome, and
 * worktree_failure turns a client error into a sentence.
 */
#include "sidebar/worktrees.hpp"

#include <fmt/format.h>

#include <ctime>

#include "tarv/client/refusal_messages.hpp"
#include "tarv/protocol/refusal.hpp"
#include "tarv/text/white_space.hpp"

namespace tarv::app::sidebar {

std::optional<std::string> worktree_purpose(std::string_view typed) {
  auto trimmed = text::trim_white_space(typed);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::string creating_text(std::string_view purpose) {
  return fmt::format("正在建工作副本「{}」…", purpose);
}

std::string created_text(const protocol::Worktree& w, const std::vector<std::string>& copied) {
  std::string files;
  // The count includes the file named first: two copied files starting with ".env" read "复制了 .env
  // 等 2 个配置文件；". With none copied, `files` stays empty and the sentence closes up around it.
  if (!copied.empty())
    files = fmt::format(
        "复制了 {}{}；", copied.front(),
        copied.size() == 1 ? std::string() : fmt::format(" 等 {} 个配置文件", copied.size()));
  return fmt::format("已建好工作副本「{}」（分支 {}，从 {} 开始）；{}选一个 Agent 在里面开始。",
                     w.purpose, w.branch, w.base, files);
}

std::string local_day(std::chrono::system_clock::time_point now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // Month and day take four digits and a terminating zero, five bytes in all; 5 March gives
  // "0305".
  char out[8];
  std::strftime(out, sizeof out, "%m%d", &local);
  return out;
}

RemovalWords removal_words(const protocol::Worktree& w, const protocol::WorktreeState& state) {
  std::vector<std::string> lines;
  if (state.live_sessions > 0)
    lines.push_back(
        fmt::format("会停止里面 {} 个正在运行的会话，并删除它的会话记录。", state.live_sessions));
  // A missing folder is tested first, so its uncommitted count is never quoted.
  if (!state.exists)
    lines.emplace_back("副本文件夹已经不在了，只清掉记录。");
  else if (state.uncommitted > 0)
    lines.push_back(fmt::format("有 {} 个文件改了还没提交，会跟着文件夹一起删掉，找不回来。",
                                state.uncommitted));
  else
    lines.emplace_back("副本文件夹会删掉；里面没有未提交的改动。");
  RemovalWords out;
  if (state.merged) {
    lines.push_back(fmt::format("分支 {} 已经合并进 {}，一起删掉也不会丢东西。", w.branch, w.base));
    out.answers = {"取消", "移除副本，保留分支", "移除副本和分支"};
  } else {
    lines.push_back(fmt::format("分支 {} 上还有 {} 个提交没合并进 {}，分支会保留，提交不会丢。",
                                w.branch, state.unmerged, w.base));
    out.answers = {"取消", "移除副本"};
  }
  // The line break goes before every line but the first, so the message has none at either end.
  for (std::size_t i = 0; i < lines.size(); ++i) out.message += (i ? "\n" : "") + lines[i];
  return out;
}

std::string removed_text(std::string_view branch, bool with_branch) {
  return with_branch
             ? fmt::format("工作副本和分支 {} 已移除。", branch)
             : fmt::format("工作副本已移除；分支 {} 还在，可以在原项目里合并或切换过去。", branch);
}

void sort_for_cleaning(CleanPlan& plan, const protocol::Worktree& w,
                       const std::optional<protocol::WorktreeState>& state) {
  // Returns nothing, so `return keep(...)` records the reason and leaves in one step.
  auto keep = [&](std::string_view why) {
    plan.kept.push_back(fmt::format("「{}」{}", w.purpose, why));
  };
  if (!state) return keep("检查不了");
  // With the folder gone there are no files left to lose, so even an unmerged worktree can go; its
  // flag is then false, which marks the branch as staying.
  if (!state->exists && state->live_sessions == 0) {
    plan.removable.emplace_back(w, state->merged);
    return;
  }
  // Only the first reason that applies is recorded: one live session and three uncommitted files
  // give just "有会话在运行".
  if (state->live_sessions > 0) return keep("有会话在运行");
  if (state->uncommitted > 0) return keep("有没提交的改动");
  if (state->merged) {
    plan.removable.emplace_back(w, true);
    return;
  }
  keep("分支还没合并");
}

namespace {

std::string joined(const std::vector<std::string>& parts, std::string_view by) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += by;
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string clean_question(const CleanPlan& plan) {
  std::vector<std::string> lines;
  for (const auto& [w, _] : plan.removable)
    lines.push_back(fmt::format("· {}（{}）", w.purpose, w.branch));
  auto text = "会删掉这些副本的文件夹，已合并的分支一起删：\n" + joined(lines, "\n");
  if (!plan.kept.empty()) text += "\n\n不动：" + joined(plan.kept, "；");
  return text;
}

std::string nothing_to_clean_text(const CleanPlan& plan) {
  return fmt::format("没有可以安全清理的工作副本：{}。", joined(plan.kept, "；"));
}

std::string cleaned_text(std::size_t removed, const std::vector<std::string>& failures) {
  if (failures.empty()) return fmt::format("清理了 {} 个工作副本。", removed);
  return fmt::format("清理了 {} 个；没清掉：{}", removed, joined(failures, "；"));
}

std::string worktree_failure(const client::Error& error) {
  const auto text = error.render();
  // Only an error with an rpc part can be a refusal from the service; others fall through to the
  // general text at the end.
  if (error.rpc()) {
    const auto refusal = protocol::Refusal::of(error.rpc()->message);
    if (!refusal) return fmt::format("工作副本操作失败：{}", text);
    if (*refusal == protocol::Refusal::WorktreeGitFailed) {
      constexpr std::string_view code = "worktree_git_failed:";
      if (const auto at = text.find(code); at != std::string::npos) {
        // `rest` is a view into `text`, which outlives it here. Whatever precedes the code is
        // dropped: "worktree_git_failed: branch exists" is shown as "branch exists".
        auto rest = text::trim_white_space(std::string_view(text).substr(at + code.size()));
        if (!rest.empty()) return fmt::format("git 没能完成：{}", rest);
      }
      // Reached when the code is not in the rendered text or nothing but white space follows it.
      return "git 没能完成这个工作副本操作。";
    }
    return std::string(refusals::message(*refusal));
  }
  return fmt::format("工作副本操作失败：{}", text);
}

}  // namespace tarv::app::sidebar
