#pragma once
// A project's worktrees as the window runs them: a new worktree from a
// purpose (its input under the project's rows), a worktree header's menu,
// removing one after saying exactly what that takes, cleaning up those
// that can go without loss in one question, and the worktrees made outside
// the program offered for adoption. Every state-changing request goes
// through the window's operation road; the worktree list follows the
// replies here and the service's next sync. The window lends a `Host`
// once, at construction.

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "commands/menu.hpp"
#include "commands/worktree_menu.hpp"
#include "shell/background.hpp"
#include "shell/tasks.hpp"
#include "sidebar/sidebar_model.hpp"
#include "sidebar/status_vocabulary.hpp"
#include "sidebar/worktree_purpose.hpp"
#include "sidebar/worktrees.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/ui/app.hpp"
#include "worktrees/foreign_entries.hpp"

namespace tarv::app::worktrees {

template <class W>
class WorktreeActions {
 public:
  using Cx = ui::Context<W>;
  template <class M>
  using Then = std::function<void(W&, std::vector<client::Result<typename M::Result>>, Cx&)>;
  template <class M>
  using Request = std::function<bool(W&, std::vector<typename M::Params>, Then<M>, Cx&)>;
  struct Host {
    std::function<WorktreeActions&(W&)> self;
    // The window's guard: synced, connected and no other operation out;
    // false after it said why.
    std::function<bool(W&, Cx&)> ready;
    std::function<std::shared_ptr<client::CoreClient>(W&)> client;
    std::function<std::string&(W&)> status;
    std::function<void(W&, status::NoticeTone, std::string)> notice;
    std::function<tasks::Tasks&(W&)> tasks;
    std::function<std::vector<protocol::Worktree>&(W&)> worktrees;
    // The project a new worktree is asked for, unfolded and browsed in the
    // sidebar, so its purpose input shows under the project's rows.
    std::function<void(W&, const std::string&)> open_project;
    std::function<void(W&, ui::Point, std::span<const commands::Entry>, Cx&)> open_menu;
    // Where the last menu opened (the project menu that asked).
    std::function<ui::Point(const W&)> last_menu_at;
    // The requests on the operation road; false when refused.
    Request<client::WorktreeRemove> remove;
    Request<client::WorktreeAdopt> adopt;
    // The folder the window works in, and leaving a folder that went.
    std::function<std::string(const W&)> cwd;
    std::function<void(W&, const std::string& folder, Cx&)> leave;
    sidebar::WorktreePurpose::Host<W> purpose;
  };

  // `host` is the window's static table: the tasks keep a pointer to it.
  explicit WorktreeActions(const Host& host) : host_(&host) {}

  sidebar::WorktreePurpose& purpose() { return purpose_; }
  const sidebar::WorktreePurpose& purpose() const { return purpose_; }

  // Opens the purpose input under the project's rows.
  void start(W& w, const std::string& project, Cx& cx);
  // A worktree header's menu.
  void menu(W& w, const std::string& path, ui::Point at, Cx& cx) {
    host_->open_menu(w, at, commands::worktree_entries(path), cx);
  }
  // Inspects the worktree, says exactly what removing it takes, and
  // removes it only on the user's answer.
  void remove(W& w, const std::string& path, Cx& cx);
  // The project's git worktrees the service does not know yet, offered
  // where the project menu opened.
  void foreign(W& w, const std::string& project, Cx& cx);
  void adopt(W& w, const std::string& project, const std::string& path, Cx& cx);
  // Each worktree inspected; those that can go without loss named in one
  // question and, on consent, removed one after another.
  void clean(W& w, const std::string& project, Cx& cx);

 private:
  void remove_cleanable(W& w, const sidebar::CleanPlan& plan, Cx& cx);
  void send_removal(W& w, const protocol::Worktree& worktree, bool with_branch, Cx& cx);

  const Host* host_;
  sidebar::WorktreePurpose purpose_;
};

template <class W>
void WorktreeActions<W>::start(W& w, const std::string& project, Cx& cx) {
  if (!host_->ready(w, cx)) return;
  host_->open_project(w, project);
  purpose_.open(project, host_->purpose, cx);
}

template <class W>
void WorktreeActions<W>::remove(W& w, const std::string& path, Cx& cx) {
  if (!host_->ready(w, cx)) return;
  const auto& worktrees = host_->worktrees(w);
  const auto it = std::ranges::find(worktrees, path, &protocol::Worktree::path);
  auto client = host_->client(w);
  if (it == worktrees.end() || !client) return;
  auto rx = runtime::background(cx.executor(), [client, path] {
    return client->template call<client::WorktreeInspect>(protocol::WorktreeRef{path});
  });
  if (!rx) return;
  const auto* h = host_;
  host_->tasks(w).push_on(
      cx.executor(), cx.spawn([rx = std::move(*rx), worktree = *it,
                               h](ui::WeakEntity<W> self) mutable -> ui::Task<> {
        auto state = co_await rx.recv();
        if (!state) co_return;
        self.update([&](W& w, Cx& cx) {
          if (!*state) {
            h->status(w) = sidebar::worktree_failure(state->error());
            return cx.notify();
          }
          auto words = sidebar::removal_words(worktree, **state);
          cx.app().dialogs().prompt(
              {ui::PromptLevel::Warning, fmt::format("移除工作副本「{}」？", worktree.purpose),
               words.message, words.answers},
              [self = cx.weak_entity(), worktree, h](std::optional<std::size_t> answer) {
                if (!answer || *answer == 0) return;
                self.update(
                    [&](W& w, Cx& cx) { h->self(w).send_removal(w, worktree, *answer == 2, cx); });
              });
        });
      }));
}

template <class W>
void WorktreeActions<W>::send_removal(W& w, const protocol::Worktree& worktree, bool with_branch,
                                      Cx& cx) {
  std::vector<protocol::WorktreeRemoveParams> one{{worktree.path, with_branch}};
  const auto* h = host_;
  const bool sent = host_->remove(
      w, std::move(one),
      [worktree, with_branch, h](W& w, auto replies, Cx& cx) {
        if (!replies.front()) {
          h->notice(w, status::NoticeTone::Warning,
                    sidebar::worktree_failure(replies.front().error()));
          return;
        }
        std::erase_if(h->worktrees(w),
                      [&](const protocol::Worktree& x) { return x.path == worktree.path; });
        h->status(w) = sidebar::removed_text(worktree.branch, with_branch);
        if (h->cwd(w) == worktree.path) h->leave(w, worktree.path, cx);
      },
      cx);
  if (sent) host_->status(w) = fmt::format("正在移除工作副本「{}」…", worktree.purpose);
}

template <class W>
void WorktreeActions<W>::foreign(W& w, const std::string& project, Cx& cx) {
  auto client = host_->client(w);
  if (!client) return;
  auto rx = runtime::background(cx.executor(), [client, project] {
    return client->template call<client::WorktreeForeign>(protocol::WorkspaceRef{project, false});
  });
  if (!rx) return;
  const auto* h = host_;
  host_->tasks(w).push_on(
      cx.executor(),
      cx.spawn([rx = std::move(*rx), project, h](ui::WeakEntity<W> self) mutable -> ui::Task<> {
        auto reply = co_await rx.recv();
        self.update([&](W& w, Cx& cx) {
          if (!reply || !*reply) {
            h->status(w) = sidebar::worktree_failure(
                reply ? reply->error() : client::Error("worktree_foreign_channel_closed"));
            return cx.notify();
          }
          const auto& found = (*reply)->worktrees;
          if (found.empty()) {
            h->status(w) = std::string(sidebar::no_foreign_text);
            return cx.notify();
          }
          h->open_menu(w, h->last_menu_at(w), foreign_entries(project, found), cx);
          cx.notify();
        });
      }));
}

template <class W>
void WorktreeActions<W>::adopt(W& w, const std::string& project, const std::string& path, Cx& cx) {
  std::vector<protocol::WorktreeAdoptParams> one{{project, path}};
  const auto* h = host_;
  host_->adopt(
      w, std::move(one),
      [h](W& w, auto replies, Cx&) {
        if (!replies.front()) {
          h->notice(w, status::NoticeTone::Warning,
                    sidebar::worktree_failure(replies.front().error()));
          return;
        }
        const auto& saved = replies.front()->worktree;
        h->status(w) =
            fmt::format("已接入工作副本「{}」（分支 {}）。", saved.purpose, saved.branch);
        auto& worktrees = h->worktrees(w);
        if (std::ranges::none_of(worktrees,
                                 [&](const protocol::Worktree& x) { return x.path == saved.path; }))
          worktrees.push_back(saved);
      },
      cx);
}

template <class W>
void WorktreeActions<W>::clean(W& w, const std::string& project, Cx& cx) {
  auto client = host_->client(w);
  if (!host_->ready(w, cx) || !client) return;
  std::vector<protocol::Worktree> all;
  for (const auto& x : host_->worktrees(w))
    if (x.workspace_id == project) all.push_back(x);
  auto& status = host_->status(w);
  if (all.empty()) {
    status = "这个项目没有工作副本。";
    return cx.notify();
  }
  status = "正在检查工作副本…";
  cx.notify();
  auto rx = runtime::background(cx.executor(), [client, all] {
    sidebar::CleanPlan plan;
    for (const auto& x : all) {
      auto state = client->template call<client::WorktreeInspect>(protocol::WorktreeRef{x.path});
      sidebar::sort_for_cleaning(plan, x, state ? std::optional(*state) : std::nullopt);
    }
    return plan;
  });
  if (!rx) return;
  const auto* h = host_;
  host_->tasks(w).push_on(
      cx.executor(),
      cx.spawn([rx = std::move(*rx), h](ui::WeakEntity<W> self) mutable -> ui::Task<> {
        auto plan = co_await rx.recv();
        if (!plan) co_return;
        self.update([&](W& w, Cx& cx) {
          if (plan->removable.empty()) {
            h->status(w) = sidebar::nothing_to_clean_text(*plan);
            return cx.notify();
          }
          cx.app().dialogs().prompt(
              {ui::PromptLevel::Warning,
               fmt::format("清理 {} 个工作副本？", plan->removable.size()),
               sidebar::clean_question(*plan),
               {"取消", "清理"}},
              [self = cx.weak_entity(), plan = *plan, h](std::optional<std::size_t> answer) {
                if (answer != 1u) return;
                self.update([&](W& w, Cx& cx) { h->self(w).remove_cleanable(w, plan, cx); });
              });
        });
      }));
}

template <class W>
void WorktreeActions<W>::remove_cleanable(W& w, const sidebar::CleanPlan& plan, Cx& cx) {
  std::vector<protocol::WorktreeRemoveParams> batch;
  for (const auto& [x, with_branch] : plan.removable) batch.push_back({x.path, with_branch});
  const auto* h = host_;
  host_->remove(
      w, std::move(batch),
      [plan, h](W& w, auto replies, Cx&) {
        std::size_t removed = 0;
        std::vector<std::string> failures;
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
        if (failures.empty())
          h->status(w) = std::move(text);
        else
          h->notice(w, status::NoticeTone::Warning, std::move(text));
      },
      cx);
}

}  // namespace tarv::app::worktrees
