// Cleaning up a project's worktrees: each is inspected, those that can go
// without loss are named in one question, and on consent removed one after
// another; the status sums up what went and what did not.
#include <fmt/format.h>

#include "operations/requests.hpp"
#include "root/desktop.hpp"
#include "shell/background.hpp"
#include "sidebar/worktrees.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/operations.hpp"

namespace tarv::app {

// Inspection, question and removal are separate steps. This method ends with the question, and
// only a yes hands the plan to remove_cleanable.
void Desktop::clean_worktrees(const std::string& project, ui::Context<Desktop>& cx) {
  if (!action_ready(cx) || !connection_.client()) return;
  // The worktrees are copied out of the connection's data because the inspection runs in the
  // background, while the window's list may change.
  std::vector<protocol::Worktree> all;
  for (const auto& w : connection_.data().worktrees)
    if (w.workspace_id == project) all.push_back(w);
  if (all.empty()) {
    status_ = "这个项目没有工作副本。";
    return cx.notify();
  }
  // The progress text is set and notified before the background work starts, so it can be drawn
  // while the inspections run.
  status_ = "正在检查工作副本…";
  cx.notify();
  auto rx = runtime::background(cx.executor(), [client = connection_.client(), all] {
    sidebar::CleanPlan plan;
    // The worktrees are inspected one after another. A failed inspection does not stop the loop:
    // it reaches sort_for_cleaning as an empty state, which has to place that worktree without
    // knowing its condition.
    for (const auto& w : all) {
      auto state = client->call<client::WorktreeInspect>(protocol::WorktreeRef{w.path});
      sidebar::sort_for_cleaning(plan, w, state ? std::optional(*state) : std::nullopt);
    }
    return plan;
  });
  if (!rx) return;
  tasks_.push_on(
      cx.executor(),
      cx.spawn([rx = std::move(*rx)](ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
        auto plan = co_await rx.recv();
        if (!plan) co_return;
        self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
          // With nothing removable the question is skipped and the status line gives the plan's
          // explanation.
          if (plan->removable.empty()) {
            d.status_ = sidebar::nothing_to_clean_text(*plan);
            return cx.notify();
          }
          // The callback gets its own copy of the plan, since the coroutine holding this one can
          // be over before the user answers. The removal therefore covers what the question named,
          // even if the list has changed since.
          d.app_.dialogs().prompt(
              {ui::PromptLevel::Warning,
               fmt::format("清理 {} 个工作副本？", plan->removable.size()),
               sidebar::clean_question(*plan),
               {"取消", "清理"}},
              [self = cx.weak_entity(), plan = *plan](std::optional<std::size_t> answer) {
                // The answer is the button's index: 0 is cancel and 1 is clean. A dismissed dialog
                // gives no value, which also compares unequal to 1, so it removes nothing.
                if (answer != 1u) return;
                self.update(
                    [&](Desktop& d, ui::Context<Desktop>& cx) { d.remove_cleanable(plan, cx); });
              });
        });
      }));
}

void Desktop::remove_cleanable(const sidebar::CleanPlan& plan, ui::Context<Desktop>& cx) {
  // The batch keeps the order of plan.removable, which lets the callback match reply i to worktree
  // i. Filtering or sorting one without the other would put failures under the wrong names.
  std::vector<protocol::WorktreeRemoveParams> batch;
  for (const auto& [w, with_branch] : plan.removable) batch.push_back({w.path, with_branch});
  operations::start_requests<client::WorktreeRemove>(
      road(), *this, std::move(batch),
      [plan](Desktop& d, auto replies, ui::Context<Desktop>&) {
        std::size_t removed = 0;
        std::vector<std::string> failures;
        // Both lengths bound the loop, so neither index can run past its end. With three replies
        // of which the second failed, removed ends at 2 and failures holds one line, naming the
        // second worktree's purpose.
        for (std::size_t i = 0; i < replies.size() && i < plan.removable.size(); ++i) {
          if (replies[i]) {
            ++removed;
            continue;
          }
          failures.push_back(fmt::format("「{}」{}", plan.removable[i].first.purpose,
                                         sidebar::worktree_failure(replies[i].error())));
        }
        // The worktree list follows from the service's next sync.
        auto text = sidebar::cleaned_text(removed, failures);
        // A single failure is enough to turn the summary into a warning notice, even when other
        // worktrees were removed.
        if (failures.empty())
          d.status_ = std::move(text);
        else
          d.set_notice(status::NoticeTone::Warning, std::move(text));
      },
      cx);
}

}  // namespace tarv::app
