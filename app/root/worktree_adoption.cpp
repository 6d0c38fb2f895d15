// Worktrees made outside the program: the service lists the project's
// git worktrees it does not know yet, and the one the user picks from the
// menu is recorded as the project's own.
#include <fmt/format.h>

#include <algorithm>

#include "operations/requests.hpp"
#include "root/desktop.hpp"
#include "shell/background.hpp"
#include "sidebar/worktrees.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/operations.hpp"
#include "tarv/protocol/paths.hpp"

namespace tarv::app {

// The answer arrives in three steps: a background call, a task that waits for its reply, and an
// update of the window that opens a menu. Picking an entry there carries the project and path that
// adopt_worktree needs. Without a client nothing happens and the status stays as it is.
void Desktop::foreign_worktrees(const std::string& project, ui::Context<Desktop>& cx) {
  if (!connection_.client()) return;
  // The client and the project are captured by value, so the background work does not touch the
  // window.
  auto rx = runtime::background(cx.executor(), [client = connection_.client(), project] {
    return client->call<client::WorktreeForeign>(protocol::WorkspaceRef{project, false});
  });
  if (!rx) return;
  // The task holds the window weakly and is kept in tasks_, so waiting for a slow reply does not
  // by itself keep the window alive.
  tasks_.push_on(cx.executor(), cx.spawn([rx = std::move(*rx), project](
                                             ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
    auto reply = co_await rx.recv();
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      // Two failures meet here. An empty reply means the channel closed without a value, so an
      // error is made up for it; a reply holding an error brings its own. Both end in the status
      // line.
      if (!reply || !*reply) {
        d.status_ = sidebar::worktree_failure(
            reply ? reply->error() : client::Error("worktree_foreign_channel_closed"));
        return cx.notify();
      }
      const auto& found = (*reply)->worktrees;
      // An empty list is told in the status line, so no menu without entries opens.
      if (found.empty()) {
        d.status_ = std::string(sidebar::no_foreign_text);
        return cx.notify();
      }
      std::vector<commands::Entry> entries;
      for (const auto& w : found)
        entries.push_back(commands::item(
            fmt::format("{}\u3000{}", w.branch.value_or("（没有分支）"), protocol::tilde(w.path)),
            "icons/branch.svg", commands::AdoptWorktree{project, w.path}));
      // Where the project menu that asked for them opened.
      const auto origin = d.menu_.read().last_origin().value_or(menus::Origin{{120, 120}});
      // When the menu has no recorded origin, the entries open at (120, 120).
      d.menus(cx).open(origin.at, entries);
      cx.notify();
    });
  }));
}

// Sends a batch of one, so the callback reads just the front reply. A failure becomes a warning
// notice and leaves the worktree list untouched.
void Desktop::adopt_worktree(const std::string& project, const std::string& path,
                             ui::Context<Desktop>& cx) {
  std::vector<protocol::WorktreeAdoptParams> one{{project, path}};
  operations::start_requests<client::WorktreeAdopt>(
      road(), *this, std::move(one),
      [](Desktop& d, auto replies, ui::Context<Desktop>&) {
        if (!replies.front()) {
          d.set_notice(status::NoticeTone::Warning,
                       sidebar::worktree_failure(replies.front().error()));
          return;
        }
        const auto& w = replies.front()->worktree;
        d.status_ = fmt::format("已接入工作副本「{}」（分支 {}）。", w.purpose, w.branch);
        // The path is the identity here: a worktree already listed under it, for instance through
        // a sync that came first, is not added twice.
        if (std::ranges::none_of(d.connection_.data().worktrees,
                                 [&](const protocol::Worktree& x) { return x.path == w.path; }))
          d.connection_.data().worktrees.push_back(w);
      },
      cx);
}

}  // namespace tarv::app
