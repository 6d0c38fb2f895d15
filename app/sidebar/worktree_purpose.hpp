#pragma once
// A new worktree of a project from a one-line purpose: the input opens
// under the project's rows, its submit asks the service to build the
// worktree, and the window is then told of the worktree built (it offers
// the agents to start in it). A purpose submitted while the service is
// not reachable stays in the input with the reason, to be sent again.
// The window lends it its client, its status line and its task list, and
// hears of a built worktree.

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shell/background.hpp"
#include "shell/tasks.hpp"
#include "sidebar/worktrees.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/operations.hpp"
#include "tarv/ui/app.hpp"
#include "text_input/text_input.hpp"

namespace tarv::app::sidebar {

class WorktreePurpose {
 public:
  template <class W>
  struct Host {
    std::function<WorktreePurpose&(W&)> self;
    std::function<std::shared_ptr<client::CoreClient>(W&)> client;
    std::function<std::string&(W&)> status;
    std::function<void(W&, const protocol::WorktreeSaved&, ui::Context<W>&)> built;
    // The request on the window's operation road: false when the window
    // refused it (and said why); `replied` gets the service's answer.
    using Replied =
        std::function<void(W&, client::Result<protocol::WorktreeSaved>, ui::Context<W>&)>;
    std::function<bool(W&, protocol::WorktreeCreateParams, Replied, ui::Context<W>&)> request;
  };

  // The project whose purpose input is open.
  const std::optional<std::string>& project() const { return project_; }

  // Opens an empty input under `project`'s rows, focused at its first
  // drawing.
  template <class W>
  void open(const std::string& project, const Host<W>& host, ui::Context<W>& cx);

  // The input under the pending project's rows; none while closed.
  std::function<ui::Element()> field(ui::Window& window) {
    if (!project_ || !input_) return {};
    return [this, &window] {
      if (std::exchange(focus_, false))
        input_->update([&](input::TextInput& t, input::TextInput::Cx&) { t.focus(window); });
      return ui::div().id("worktree-purpose").child(ui::cached_view(*input_));
    };
  }

  // Closes the input, what it held going with it (the next purpose starts
  // empty); false when it was not open.
  bool close() { return std::exchange(project_, std::nullopt).has_value(); }

 private:
  template <class W>
  void submit(std::string text, const Host<W>& host, W& w, ui::Context<W>& cx);

  std::optional<std::string> project_;
  std::optional<ui::Entity<input::TextInput>> input_;
  std::optional<ui::Subscription> events_;
  bool focus_ = false;
};

template <class W>
void WorktreePurpose::open(const std::string& project, const Host<W>& host, ui::Context<W>& cx) {
  project_ = project;
  input_ = cx.app().template new_entity<input::TextInput>([&](input::TextInput::Cx&) {
    input::TextInput t(std::string(), std::string(purpose_placeholder), false, cx.app());
    t.id = "worktree-purpose-input";
    t.plain = true;
    return t;
  });
  focus_ = true;
  events_ = cx.template subscribe<input::InputEvent>(
      *input_,
      [host](W& w, ui::Entity<input::TextInput>&, const input::InputEvent& e, ui::Context<W>& wcx) {
        using Kind = input::InputEvent::Kind;
        if (e.kind == Kind::Submit) {
          host.self(w).submit(e.text, host, w, wcx);
        } else if (e.kind == Kind::Cancel) {
          host.self(w).project_.reset();
          wcx.notify();
        } else if (e.kind == Kind::Rejected) {
          host.status(w) = e.text;
          wcx.notify();
        }
      });
  cx.notify();
}

template <class W>
void WorktreePurpose::submit(std::string text, const Host<W>& host, W& w, ui::Context<W>& cx) {
  auto project = std::exchange(project_, std::nullopt);
  if (!project) return;
  auto& status = host.status(w);
  auto purpose = worktree_purpose(text);
  if (!purpose) {
    status = std::string(empty_purpose_text);
    project_ = std::move(project);
    cx.notify();
    return;
  }
  std::shared_ptr<client::CoreClient> client = host.client(w);
  if (!client || client->connection_state() != client::ConnectionState::Ready) {
    // Never lose what was typed: the input stays open with it.
    status = std::string(purpose_offline_text);
    project_ = std::move(project);
    cx.notify();
    return;
  }
  protocol::WorktreeCreateParams params{*project, *purpose,
                                        local_day(std::chrono::system_clock::now())};
  const bool sent = host.request(
      w, std::move(params),
      [host](W& w, client::Result<protocol::WorktreeSaved> reply, ui::Context<W>& wcx) {
        auto& status = host.status(w);
        if (!reply) {
          status = worktree_failure(reply.error());
          return;
        }
        status = created_text(reply->worktree, reply->copied);
        host.built(w, *reply, wcx);
      },
      cx);
  if (!sent) {
    // Refused: what was typed stays in the open input.
    project_ = std::move(project);
    return;
  }
  status = creating_text(*purpose);
  cx.notify();
}

}  // namespace tarv::app::sidebar
