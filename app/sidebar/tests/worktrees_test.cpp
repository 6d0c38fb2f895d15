/*
 * Checks the texts shown around work copies, from the purpose typed in, through creation and
 * failure, to the question before removal and the summary after cleaning. It also checks the
 * sorting behind cleaning: sort_for_cleaning is called once per copy and adds it to one CleanPlan,
 * either as removable or as kept with a reason, and the question texts are then built from that
 * plan. Expected texts are compared whole, so a change of wording or punctuation fails here.
 */
#include "sidebar/worktrees.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tarv/client/refusal_messages.hpp"

namespace tarv::app::sidebar {
namespace {

// Wraps the message as an error answered by the service. The closed channel case below builds
// client::Error from a plain string instead, to cover errors that carry no RpcError.
client::Error service(std::string message) {
  protocol::RpcError rpc;
  rpc.message = std::move(message);
  return client::Error(std::move(rpc));
}

TEST(WorktreeTexts, Purpose) {
  EXPECT_EQ(worktree_purpose("  修复登录 \n"), std::optional<std::string>("修复登录"));
  // A purpose of white space alone is no purpose, not an empty one.
  EXPECT_EQ(worktree_purpose(" \t "), std::nullopt);
  EXPECT_EQ(creating_text("修复登录"), "正在建工作副本「修复登录」…");
}

TEST(WorktreeTexts, BuiltWithTheCopiedFiles) {
  protocol::Worktree w;
  w.purpose = "修复登录";
  w.branch = "wt/1219-fix";
  w.base = "main";
  // The clause about copied files has three forms: none when the list is empty, the name for a
  // single file, and the first name with the total for more. With three files it reads ".env 等 3
  // 个", where the 3 includes .env itself.
  struct Case {
    std::vector<std::string> copied;
    const char* text;
  } cases[] = {
      {{},
       "已建好工作副本「修复登录」（分支 wt/1219-fix，从 main 开始）；选一个 Agent 在里面开始。"},
      {{".env"},
       "已建好工作副本「修复登录」（分支 wt/1219-fix，从 main 开始）；复制了 .env；选一个 Agent "
       "在里面开始。"},
      {{".env", ".npmrc", ".tool-versions"},
       "已建好工作副本「修复登录」（分支 wt/1219-fix，从 main 开始）；复制了 .env 等 3 "
       "个配置文件；选一个 Agent 在里面开始。"},
  };
  for (const auto& c : cases) EXPECT_EQ(created_text(w, c.copied), c.text);
}

TEST(WorktreeTexts, Failures) {
  // The code worktree_git_failed is cut off and git's own words follow; without words a fixed
  // sentence stands in. Messages that are no known refusal are shown as they came, after a general
  // opening.
  struct Case {
    const char* name;
    client::Error error;
    std::string text;
  } cases[] = {
      {"git's own words", service("worktree_git_failed: fatal: a branch named x exists"),
       "git 没能完成：fatal: a branch named x exists"},
      {"git without words", service("worktree_git_failed"), "git 没能完成这个工作副本操作。"},
      {"an unknown service error", service("disk on fire"), "工作副本操作失败：disk on fire"},
      {"a known refusal", service("git_timed_out"),
       std::string(refusals::message(protocol::Refusal::GitTimedOut))},
      {"a closed channel", client::Error("worktree_create_channel_closed"),
       "工作副本操作失败：worktree_create_channel_closed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(worktree_failure(c.error), c.text);
  }
}

TEST(WorktreeTexts, TheRemoveQuestionSaysWhatGoes) {
  protocol::Worktree w;
  w.branch = "wt/x";
  w.base = "main";
  using State = protocol::WorktreeState;
  const std::vector<std::string> keep{"取消", "移除副本"};
  // Deleting the branch is offered only for a merged one; the other cases get the shorter list.
  const std::vector<std::string> both{"取消", "移除副本，保留分支", "移除副本和分支"};
  struct Case {
    const char* name;
    State state;
    RemovalWords words;
  } cases[] = {
      {"clean, merged",
       State{.exists = true, .merged = true},
       {"副本文件夹会删掉；里面没有未提交的改动。\n分支 wt/x 已经合并进 "
        "main，一起删掉也不会丢东西。",
        both}},
      {"changed files and commits not merged, sessions running",
       State{.exists = true, .uncommitted = 3, .unmerged = 2, .live_sessions = 1},
       {"会停止里面 1 个正在运行的会话，并删除它的会话记录。\n有 3 "
        "个文件改了还没提交，会跟着文件夹一起删掉，找不回来。\n分支 wt/x 上还有 2 个提交没合并进 "
        "main，分支会保留，提交不会丢。",
        keep}},
      {"the folder is gone",
       State{.exists = false},
       {"副本文件夹已经不在了，只清掉记录。\n分支 wt/x 上还有 0 个提交没合并进 "
        "main，分支会保留，提交不会丢。",
        keep}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(removal_words(w, c.state), c.words);
  }
  // The flag tells whether the branch went too; when it stayed, the text says what can still be
  // done with it.
  EXPECT_EQ(removed_text("wt/x", true), "工作副本和分支 wt/x 已移除。");
  EXPECT_EQ(removed_text("wt/x", false),
            "工作副本已移除；分支 wt/x 还在，可以在原项目里合并或切换过去。");
}

TEST(WorktreeCleaning, OnlyWhatGoesWithoutLoss) {
  using State = protocol::WorktreeState;
  auto named = [](const char* purpose) {
    protocol::Worktree w;
    w.purpose = purpose;
    w.branch = std::string("b-") + purpose;
    return w;
  };
  CleanPlan plan;
  // A copy whose folder is gone has no files to lose, so it is removable even though its branch is
  // not merged.
  sort_for_cleaning(plan, named("gone"), State{.exists = false, .merged = false});
  sort_for_cleaning(plan, named("busy"), State{.exists = true, .merged = true, .live_sessions = 1});
  sort_for_cleaning(plan, named("dirty"), State{.exists = true, .uncommitted = 2, .merged = true});
  sort_for_cleaning(plan, named("done"), State{.exists = true, .merged = true});
  sort_for_cleaning(plan, named("open"), State{.exists = true, .unmerged = 1});
  // No state means the copy could not be checked, and such a copy is kept.
  sort_for_cleaning(plan, named("lost"), std::nullopt);
  ASSERT_EQ(plan.removable.size(), 2u);
  EXPECT_EQ(plan.removable[0].first.purpose, "gone");
  // The second member tells whether the branch goes as well: false for "gone", whose branch is
  // unmerged, and true for "done".
  EXPECT_FALSE(plan.removable[0].second);
  EXPECT_EQ(plan.removable[1].first.purpose, "done");
  EXPECT_TRUE(plan.removable[1].second);
  // One reason per kept copy, in the order the copies were sorted.
  EXPECT_EQ(plan.kept, (std::vector<std::string>{"「busy」有会话在运行", "「dirty」有没提交的改动",
                                                 "「open」分支还没合并", "「lost」检查不了"}));
  EXPECT_EQ(clean_question(plan),
            "会删掉这些副本的文件夹，已合并的分支一起删：\n· gone（b-gone）\n· done（b-done）\n\n"
            "不动：「busy」有会话在运行；「dirty」有没提交的改动；「open」分支还没合并；「lost」检"
            "查不了");
  EXPECT_EQ(cleaned_text(2, {}), "清理了 2 个工作副本。");
  EXPECT_EQ(cleaned_text(1, {"「a」git 没能完成这个工作副本操作。"}),
            "清理了 1 个；没清掉：「a」git 没能完成这个工作副本操作。");
  // With nothing removable the text still gives the reason for each kept copy.
  CleanPlan none;
  sort_for_cleaning(none, named("open"), State{.exists = true, .unmerged = 1});
  EXPECT_EQ(nothing_to_clean_text(none), "没有可以安全清理的工作副本：「open」分支还没合并。");
}

TEST(WorktreeTexts, TheLocalDayIsMonthAndDay) {
  // The day depends on the clock, so only its form is checked: four digits, which needs month and
  // day both padded to two.
  const auto day = local_day(std::chrono::system_clock::now());
  ASSERT_EQ(day.size(), 4u);
  EXPECT_TRUE(std::all_of(day.begin(), day.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

}  // namespace
}  // namespace tarv::app::sidebar
