// The worktree commands: a new worktree from a purpose (its input is the
// sidebar's), a worktree header's menu and removing a worktree.
#include <fmt/format.h>

#include <algorithm>

#include "commands/worktree_menu.hpp"
#include "operations/requests.hpp"
#include "root/desktop.hpp"
#include "shell/background.hpp"
#include "sidebar/worktree_purpose.hpp"
#include "sidebar/worktrees.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/operations.hpp"

namespace tarv::app {

// The guard comes first, so a refused start leaves the sidebar as it was. After that the project
// is unfolded and made the one being browsed before the purpose input opens in it.
void Desktop::start_worktree(const std::string& project, ui::Context<Desktop>& cx) {
  if (!action_ready(cx)) return;
  sidebar_.collapsed.erase(project);
  sidebar_.browsing_project = project;
  // What the purpose input borrows of the window.
  static const sidebar::WorktreePurpose::Host<Desktop> host{
      [](Desktop& d) -> sidebar::WorktreePurpose& { return d.purpose_; },
      [](Desktop& d) { return d.connection_.client(); },
      [](Desktop& d) -> std::string& { return d.status_; },
      [](Desktop& d, const protocol::WorktreeSaved& saved, ui::Context<Desktop>& cx) {
        // The saved worktree joins the local list before the new session command runs, so the list
        // already holds the path the command names. If the path is there already, nothing is
        // added.
        auto& worktrees = d.connection_.data().worktrees;
        if (std::ranges::none_of(worktrees, [&](const protocol::Worktree& w) {
              return w.path == saved.worktree.path;
            }))
          worktrees.push_back(saved.worktree);
        d.run_command(commands::NewSessionIn{saved.worktree.path}, cx);
      },
      [](Desktop& d, protocol::WorktreeCreateParams params,
         sidebar::WorktreePurpose::Host<Desktop>::Replied replied, ui::Context<Desktop>& cx) {
        // The parameters are pushed in by move; a braced initializer list would copy them.
        std::vector<protocol::WorktreeCreateParams> one;
        one.push_back(std::move(params));
        // Whether the request was started is returned to the purpose input. The reply comes later
        // through replied, which expects a single result, so the wrapper unpacks the front of the
        // batch.
        return operations::start_requests<client::WorktreeCreate>(
            road(), d, std::move(one),
            [replied = std::move(replied)](Desktop& d, auto replies, ui::Context<Desktop>& cx) {
              replied(d, std::move(replies.front()), cx);
            },
            cx);
      }};
  purpose_.open(project, host, cx);
}

// A worktree header's menu.
void Desktop::worktree_menu(const std::string& path, ui::Point at, ui::Window&,
                            ui::Context<Desktop>& cx) {
  menus(cx).open(at, commands::worktree_entries(path));
}

// Inspects the worktree, says exactly what removing it takes, and removes
// it only on the user's answer.
void Desktop::remove_worktree(const std::string& path, ui::Context<Desktop>& cx) {
  if (!action_ready(cx)) return;
  // The lookup is by path. A worktree that is no longer listed ends the command quietly, before
  // anything is asked of the service.
  const auto it = std::ranges::find(connection_.data().worktrees, path, &protocol::Worktree::path);
  if (it == connection_.data().worktrees.end() || !connection_.client()) return;
  auto rx = runtime::background(cx.executor(), [client = connection_.client(), path] {
    return client->call<client::WorktreeInspect>(protocol::WorktreeRef{path});
  });
  if (!rx) return;
  // The task takes a copy of the worktree instead of the iterator, because a change to the list
  // during the wait could invalidate the iterator.
  tasks_.push_on(cx.executor(), cx.spawn([rx = std::move(*rx), worktree = *it](
                                             ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
    auto state = co_await rx.recv();
    if (!state) co_return;
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      // The outer optional was checked before the update: a closed channel ends the task without a
      // word. Here the call itself did answer, but with an error, which the status line shows.
      if (!*state) {
        d.status_ = sidebar::worktree_failure(state->error());
        return cx.notify();
      }
      // The question's text and its buttons both come from the inspected state, and the answer is
      // read by button position, so the order of words.answers is part of the contract with the
      // callback below.
      auto words = sidebar::removal_words(worktree, **state);
      d.app_.dialogs().prompt(
          {ui::PromptLevel::Warning, fmt::format("移除工作副本「{}」？", worktree.purpose),
           words.message, words.answers},
          [self = cx.weak_entity(), worktree](std::optional<std::size_t> answer) {
            // No answer or index 0 cancels. Index 1 removes the worktree alone, and index 2 makes
            // with_branch true, so the branch goes too.
            if (!answer || *answer == 0) return;
            self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
              d.send_worktree_removal(worktree, *answer == 2, cx);
            });
          });
    });
  }));
}

// Called once the user has agreed; it asks nothing further itself. The worktree is passed whole
// because the later messages need its purpose and branch after it has left the list.
void Desktop::send_worktree_removal(const protocol::Worktree& worktree, bool with_branch,
                                    ui::Context<Desktop>& cx) {
  std::vector<protocol::WorktreeRemoveParams> one{{worktree.path, with_branch}};
  const bool sent = operations::start_requests<client::WorktreeRemove>(
      road(), *this, std::move(one),
      [worktree, with_branch](Desktop& d, auto replies, ui::Context<Desktop>& cx) {
        if (!replies.front()) {
          d.set_notice(status::NoticeTone::Warning,
                       sidebar::worktree_failure(replies.front().error()));
          return;
        }
        // The entry is dropped at once on success, unlike in remove_cleanable, which leaves the
        // list to the next sync. On failure the method has already returned, so the worktree stays
        // listed.
        std::erase_if(d.connection_.data().worktrees,
                      [&](const protocol::Worktree& w) { return w.path == worktree.path; });
        d.status_ = sidebar::removed_text(worktree.branch, with_branch);
        // Only a window working in the removed folder has to move away. The test compares the path
        // text exactly, so with a cwd of /w/a the removal of /w/b changes no selection.
        if (d.options_.cwd.string() == worktree.path) {
          d.selecting(cx).record(nullptr);
          d.selecting(cx).leave_folder(worktree.path);
        }
      },
      cx);
  // The progress line is written only if the request was started, so a refused start is not
  // reported as a removal under way.
  if (sent) status_ = fmt::format("正在移除工作副本「{}」…", worktree.purpose);
}

}  // namespace tarv::app
