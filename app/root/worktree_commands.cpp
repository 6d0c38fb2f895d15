// A new worktree of a project from a one-line purpose: the input opens
// under the project's rows, its submit asks the service to build the
// worktree, and the palette then offers the agents to start in it. A
// purpose submitted while the service is not reachable stays in the input
// with the reason, to be sent again.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "root/desktop.hpp"
#include "shell/background.hpp"
#include "sidebar/worktrees.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/operations.hpp"

namespace tarv::app {

void Desktop::start_worktree(const std::string& project, ui::Context<Desktop>& cx) {
  if (!action_ready(cx)) return;
  sidebar_.collapsed.erase(project);
  sidebar_.browsing_project = project;
  worktree_purpose_for_ = project;
  purpose_input_ = app_.new_entity<input::TextInput>([&](input::TextInput::Cx&) {
    input::TextInput t(std::string(), "这个副本用来做什么？（回车建好）", false, app_);
    t.id = "worktree-purpose-input";
    t.plain = true;
    return t;
  });
  purpose_focus_ = true;
  purpose_events_ = cx.subscribe<input::InputEvent>(
      *purpose_input_, [](Desktop& d, ui::Entity<input::TextInput>&, const input::InputEvent& e,
                          ui::Context<Desktop>& cx) {
        using Kind = input::InputEvent::Kind;
        if (e.kind == Kind::Submit) {
          d.create_worktree(e.text, cx);
        } else if (e.kind == Kind::Cancel) {
          d.worktree_purpose_for_.reset();
          cx.notify();
        } else if (e.kind == Kind::Rejected) {
          d.status_ = e.text;
          cx.notify();
        }
      });
  cx.notify();
}

void Desktop::create_worktree(std::string text, ui::Context<Desktop>& cx) {
  auto project = std::exchange(worktree_purpose_for_, std::nullopt);
  if (!project) return;
  auto purpose = sidebar::worktree_purpose(text);
  if (!purpose) {
    status_ = std::string(sidebar::empty_purpose_text);
    worktree_purpose_for_ = std::move(project);
    cx.notify();
    return;
  }
  if (!connection_.client() ||
      connection_.client()->connection_state() != client::ConnectionState::Ready) {
    // Never lose what was typed: the input stays open with it.
    status_ = std::string(sidebar::purpose_offline_text);
    worktree_purpose_for_ = std::move(project);
    cx.notify();
    return;
  }
  status_ = sidebar::creating_text(*purpose);
  protocol::WorktreeCreateParams params{*project, *purpose,
                                        sidebar::local_day(std::chrono::system_clock::now())};
  auto rx = runtime::background(
      cx.executor(), [client = connection_.client(), params = std::move(params)] {
        return api::operation_request<client::WorktreeCreate>(*client, params, api::request_id());
      });
  if (!rx) {
    status_ = "工作副本操作失败：" + rx.error();
    cx.notify();
    return;
  }
  tasks_.push_on(cx.executor(), cx.spawn([rx = std::move(*rx)](
                                             ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
    auto reply = co_await rx.recv();
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      if (!reply) {
        d.status_ = sidebar::worktree_failure(client::Error("worktree_create_channel_closed"));
        return cx.notify();
      }
      if (!*reply) {
        d.status_ = sidebar::worktree_failure(reply->error());
        return cx.notify();
      }
      const auto& saved = **reply;
      d.status_ = sidebar::created_text(saved.worktree, saved.copied);
      if (std::ranges::none_of(d.connection_.data().worktrees, [&](const protocol::Worktree& w) {
            return w.path == saved.worktree.path;
          }))
        d.connection_.data().worktrees.push_back(saved.worktree);
      cx.notify();
      d.run_command(commands::NewSessionIn{saved.worktree.path}, cx);
    });
  }));
  cx.notify();
}

// The purpose input under the pending project's rows, focused when it
// opens.
std::function<ui::Element()> Desktop::purpose_field(ui::Window& window, ui::Context<Desktop>&) {
  if (!worktree_purpose_for_ || !purpose_input_) return {};
  return [this, &window] {
    if (std::exchange(purpose_focus_, false))
      purpose_input_->update([&](input::TextInput& t, input::TextInput::Cx&) { t.focus(window); });
    return ui::div().id("worktree-purpose").child(ui::cached_view(*purpose_input_));
  };
}

// A press outside the input closes it: what it held goes with it, as
// with Esc (the next purpose starts empty).
void Desktop::close_purpose(ui::Context<Desktop>& cx) {
  if (!worktree_purpose_for_) return;
  worktree_purpose_for_.reset();
  cx.notify();
}

// A worktree header's menu.
void Desktop::worktree_menu(const std::string& path, ui::Point at, ui::Window& window,
                            ui::Context<Desktop>& cx) {
  auto self = cx.weak_entity();
  auto run = [self](commands::Command c) {
    return [self, c] {
      self.update([&](Desktop& d, ui::Context<Desktop>& cx) { d.run_command(c, cx); });
    };
  };
  auto remove = ui::ContextMenuItem::item("移除工作副本…", run(commands::RemoveWorktree{path}));
  remove.destructive = true;
  window.show_context_menu(
      at, {ui::ContextMenuItem::item("在此副本新建会话…", run(commands::NewSessionIn{path})),
           ui::ContextMenuItem::separator(),
           ui::ContextMenuItem::item("复制路径", run(commands::CopyProjectPath{path})),
           ui::ContextMenuItem::item("在文件管理器中显示", run(commands::RevealInFinder{path})),
           ui::ContextMenuItem::separator(), std::move(remove)});
}

// Inspects the worktree, says exactly what removing it takes, and removes
// it only on the user's answer.
void Desktop::remove_worktree(const std::string& path, ui::Context<Desktop>& cx) {
  if (!action_ready(cx)) return;
  const auto it = std::ranges::find(connection_.data().worktrees, path, &protocol::Worktree::path);
  if (it == connection_.data().worktrees.end() || !connection_.client()) return;
  auto rx = runtime::background(cx.executor(), [client = connection_.client(), path] {
    return client->call<client::WorktreeInspect>(protocol::WorktreeRef{path});
  });
  if (!rx) return;
  tasks_.push_on(cx.executor(), cx.spawn([rx = std::move(*rx), worktree = *it](
                                             ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
    auto state = co_await rx.recv();
    if (!state) co_return;
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      if (!*state) {
        d.status_ = sidebar::worktree_failure(state->error());
        return cx.notify();
      }
      auto words = sidebar::removal_words(worktree, **state);
      d.app_.dialogs().prompt(
          {ui::PromptLevel::Warning, fmt::format("移除工作副本「{}」？", worktree.purpose),
           words.message, words.answers},
          [self = cx.weak_entity(), worktree](std::optional<std::size_t> answer) {
            if (!answer || *answer == 0) return;
            self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
              d.send_worktree_removal(worktree, *answer == 2, cx);
            });
          });
    });
  }));
}

void Desktop::send_worktree_removal(const protocol::Worktree& worktree, bool with_branch,
                                    ui::Context<Desktop>& cx) {
  if (!connection_.client()) return;
  status_ = fmt::format("正在移除工作副本「{}」…", worktree.purpose);
  cx.notify();
  auto rx = runtime::background(
      cx.executor(), [client = connection_.client(),
                      params = protocol::WorktreeRemoveParams{worktree.path, with_branch}] {
        return api::operation_request<client::WorktreeRemove>(*client, params, api::request_id());
      });
  if (!rx) return;
  tasks_.push_on(cx.executor(), cx.spawn([rx = std::move(*rx), worktree, with_branch](
                                             ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
    auto reply = co_await rx.recv();
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      if (!reply || !*reply) {
        d.status_ = sidebar::worktree_failure(
            reply ? reply->error() : client::Error("worktree_remove_channel_closed"));
        return cx.notify();
      }
      std::erase_if(d.connection_.data().worktrees,
                    [&](const protocol::Worktree& w) { return w.path == worktree.path; });
      d.status_ = sidebar::removed_text(worktree.branch, with_branch);
      if (d.options_.cwd.string() == worktree.path) {
        d.select_record(nullptr, cx);
        d.leave_folder(worktree.path, cx);
      }
      cx.notify();
    });
  }));
}

}  // namespace tarv::app
