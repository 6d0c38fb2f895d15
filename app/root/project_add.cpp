// Adding a project from the folder picker or a folder dropped on the
// window: the pick's checks, the receipt-backed "workspace.upsert", and the
// saved project becoming the current one, where a launch that waited for it
// then starts.
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "operations/operation_texts.hpp"
#include "root/desktop.hpp"
#include "shell/background.hpp"
#include "sidebar/project_choice.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/operations.hpp"
#include "tarv/text/utf8.hpp"

namespace tarv::app {

void Desktop::choose_project(ui::Context<Desktop>& cx) {
  if (!action_ready(cx)) {
    waiting_launch_.reset();
    return;
  }
  const auto epoch = selection_.epoch();
  auto self = cx.weak_entity();
  ui::PathPrompt prompt;
  prompt.files = false;
  prompt.directories = true;
  prompt.prompt = "选择项目目录";
  prompt.start_directory = options_.cwd.string();
  app_.dialogs().pick_paths(prompt, [self, epoch](std::optional<std::vector<std::string>> paths) {
    self.update(
        [&](Desktop& d, ui::Context<Desktop>& cx) { d.add_picked_project(paths, epoch, cx); });
  });
}

void Desktop::drop_workspace_paths(const std::vector<std::string>& paths,
                                   ui::Context<Desktop>& cx) {
  if (paths.empty() || !action_ready(cx)) return;
  // Files dropped here are skipped: they belong in a terminal, where a
  // drop types their paths for the agent.
  auto folder = std::ranges::find_if(paths, [](const std::string& p) {
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
  });
  if (folder == paths.end()) {
    status_ = "请拖入文件夹来添加项目（把文件拖进终端可直接发给 AI 助手）。";
    status_tone_.reset();
    return cx.notify();
  }
  waiting_launch_.reset();
  add_picked_project(std::vector<std::string>{*folder}, selection_.epoch(), cx);
}

void Desktop::add_picked_project(const std::optional<std::vector<std::string>>& paths,
                                 std::uint64_t epoch, ui::Context<Desktop>& cx) {
  namespace pc = project_choice;
  auto pick = pc::picked(paths, epoch, selection_.epoch());
  if (std::holds_alternative<pc::Cancelled>(pick)) {
    waiting_launch_.reset();
    return;
  }
  if (std::holds_alternative<pc::SelectionChanged>(pick)) {
    waiting_launch_.reset();
    status_ = std::string(pc::selection_changed_text);
    cx.notify();
    return;
  }
  auto folder = std::get<pc::Folder>(std::move(pick)).path;
  if (!action_ready(cx) || !connection_.client()) {
    waiting_launch_.reset();
    return;
  }
  if (!text::is_valid_utf8(folder)) {
    waiting_launch_.reset();
    status_ = std::string(pc::not_utf8_text);
    cx.notify();
    return;
  }
  auto ticket = pipeline_.start();
  auto guard = std::move(ticket.guard);
  const auto request_id = ticket.request_id();
  status_ = fmt::format("正在{}…", commands::operation_name(client::WorkspaceUpsert::name));
  const auto generation = connection_.client()->generation();
  protocol::WorkspaceUpsertParams params;
  params.cwd = folder;
  auto client = connection_.client();
  auto rx = runtime::background(cx.executor(), [client, params, request_id] {
    return api::operation_request<client::WorkspaceUpsert>(*client, params, request_id);
  });
  if (!rx) {
    guard.release();
    project_saved(client::fail(rx.error()), generation, epoch, cx);
    return;
  }
  operation_task_ = cx.spawn([rx = std::move(*rx), guard = std::move(guard), generation,
                              epoch](ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
    auto result = co_await rx.recv();
    guard.release();
    if (!result) result = client::fail("mutation_response_channel_closed");
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      d.project_saved(std::move(*result), generation, epoch, cx);
    });
  });
  cx.notify();
}

void Desktop::project_saved(client::Result<protocol::WorkspaceSaved> result,
                            std::uint64_t generation, std::uint64_t epoch,
                            ui::Context<Desktop>& cx) {
  pipeline_.arrived();
  auto waiting = std::exchange(waiting_launch_, std::nullopt);
  if (!result) {
    pipeline_.settle(!commands::is_refusal(result.error()));
    status_ = commands::operation_error_message(result.error());
    cx.notify();
    return;
  }
  pipeline_.settle(false);
  set_notice(status::NoticeTone::Success,
             commands::operation_feedback(client::WorkspaceUpsert::name,
                                          protocol::OperationState::Succeeded));
  const auto& path = result->workspace.path;
  if (!project_choice::selects_saved(current_connection(generation), epoch, selection_.epoch(),
                                     path)) {
    cx.notify();
    return;
  }
  // The service's list follows with the next change; the window knows
  // the project now so that a launch waiting for it is not refused.
  if (std::ranges::none_of(connection_.data().workspaces,
                           [&](const protocol::Workspace& w) { return w.path == path; }))
    connection_.data().workspaces.push_back(result->workspace);
  run_command(commands::SelectProject{path}, cx);
  if (!waiting) return;
  open_with({options_.command, options_.args, waiting->launcher, std::nullopt, std::nullopt, path},
            cx);
}

}  // namespace tarv::app
