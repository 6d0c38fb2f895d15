#pragma once
// Adding a project from the folder picker or a folder dropped on the
// window: the pick's checks, the receipt-backed "workspace.upsert" on the
// operation road, and the saved project becoming the current one, where a
// launch that waited for it then starts. It owns that waiting launch; the
// window lends a `Host`: the road, the selection's counter, where the
// picker starts, the catalogue's projects, and what selecting the saved
// project and starting the waiting launch take.

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "operations/operation_texts.hpp"
#include "operations/road.hpp"
#include "shell/background.hpp"
#include "sidebar/project_choice.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/operations.hpp"
#include "tarv/text/utf8.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::app::catalogue {

inline constexpr std::string_view drop_folder_text =
    "请拖入文件夹来添加项目（把文件拖进终端可直接发给 AI 助手）。";

class ProjectAdd {
 public:
  template <class W>
  struct Host {
    std::function<ProjectAdd&(W&)> self;
    operations::Road<W> road;
    std::function<std::uint64_t(const W&)> epoch;
    // Where the picker opens.
    std::function<std::string(const W&)> start_directory;
    // The status as a plain line, without a tone.
    std::function<void(W&, std::string)> say;
    std::function<std::vector<protocol::Workspace>&(W&)> projects;
    std::function<void(W&, const std::string& path, ui::Context<W>&)> select_project;
    // The launch that waited for the project, in it.
    std::function<void(W&, project_choice::WaitingLaunch, const std::string& path, ui::Context<W>&)>
        launch;
  };

  // A launch to start once the project the picker adds is saved; a pick
  // for another reason forgets it.
  void wait_for(project_choice::WaitingLaunch launch) { waiting_ = std::move(launch); }
  void forget_waiting() { waiting_.reset(); }

  // The folder picker, then the project added from its answer.
  template <class W>
  void choose(W& w, const Host<W>& host, ui::Context<W>& cx);
  // Paths dropped on the window from outside: the first folder among them
  // becomes a project.
  template <class W>
  void drop(const std::vector<std::string>& paths, W& w, const Host<W>& host, ui::Context<W>& cx);

 private:
  template <class W>
  void add_picked(const std::optional<std::vector<std::string>>& paths, std::uint64_t epoch, W& w,
                  const Host<W>& host, ui::Context<W>& cx);
  template <class W>
  void saved(client::Result<protocol::WorkspaceSaved> result, std::uint64_t generation,
             std::uint64_t epoch, W& w, const Host<W>& host, ui::Context<W>& cx);

  std::optional<project_choice::WaitingLaunch> waiting_;
};

// The hosts are the window's static tables: the tasks below keep a pointer
// to them, never a copy.

template <class W>
void ProjectAdd::choose(W& w, const Host<W>& host, ui::Context<W>& cx) {
  if (!host.road.ready(w, cx)) {
    waiting_.reset();
    return;
  }
  const auto epoch = host.epoch(w);
  auto self = cx.weak_entity();
  const auto* h = &host;
  ui::PathPrompt prompt;
  prompt.files = false;
  prompt.directories = true;
  prompt.prompt = "选择项目目录";
  prompt.start_directory = host.start_directory(w);
  cx.app().dialogs().pick_paths(prompt, [self, epoch,
                                         h](std::optional<std::vector<std::string>> paths) {
    self.update([&](W& w, ui::Context<W>& cx) { h->self(w).add_picked(paths, epoch, w, *h, cx); });
  });
}

template <class W>
void ProjectAdd::drop(const std::vector<std::string>& paths, W& w, const Host<W>& host,
                      ui::Context<W>& cx) {
  if (paths.empty() || !host.road.ready(w, cx)) return;
  // Files dropped here are skipped: they belong in a terminal, where a
  // drop types their paths for the agent.
  auto folder = std::ranges::find_if(paths, [](const std::string& p) {
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
  });
  if (folder == paths.end()) {
    host.say(w, std::string(drop_folder_text));
    return cx.notify();
  }
  waiting_.reset();
  add_picked(std::vector<std::string>{*folder}, host.epoch(w), w, host, cx);
}

template <class W>
void ProjectAdd::add_picked(const std::optional<std::vector<std::string>>& paths,
                            std::uint64_t epoch, W& w, const Host<W>& host, ui::Context<W>& cx) {
  namespace pc = project_choice;
  auto pick = pc::picked(paths, epoch, host.epoch(w));
  if (std::holds_alternative<pc::Cancelled>(pick)) {
    waiting_.reset();
    return;
  }
  auto& status = host.road.status(w);
  if (std::holds_alternative<pc::SelectionChanged>(pick)) {
    waiting_.reset();
    status = std::string(pc::selection_changed_text);
    cx.notify();
    return;
  }
  auto folder = std::get<pc::Folder>(std::move(pick)).path;
  auto client = host.road.client(w);
  if (!host.road.ready(w, cx) || !client) {
    waiting_.reset();
    return;
  }
  if (!text::is_valid_utf8(folder)) {
    waiting_.reset();
    status = std::string(pc::not_utf8_text);
    cx.notify();
    return;
  }
  auto ticket = host.road.pipeline(w).start();
  auto guard = std::move(ticket.guard);
  const auto request_id = ticket.request_id();
  status = fmt::format("正在{}…", commands::operation_name(client::WorkspaceUpsert::name));
  const auto generation = client->generation();
  protocol::WorkspaceUpsertParams params;
  params.cwd = folder;
  auto rx = runtime::background(cx.executor(), [client, params, request_id] {
    return api::operation_request<client::WorkspaceUpsert>(*client, params, request_id);
  });
  if (!rx) {
    guard.release();
    saved(client::fail(rx.error()), generation, epoch, w, host, cx);
    return;
  }
  const auto* h = &host;
  host.road.tasks(w).push_on(
      cx.executor(), cx.spawn([rx = std::move(*rx), guard = std::move(guard), generation, epoch,
                               h](ui::WeakEntity<W> self) mutable -> ui::Task<> {
        auto result = co_await rx.recv();
        guard.release();
        if (!result) result = client::fail("mutation_response_channel_closed");
        self.update([&](W& w, ui::Context<W>& cx) {
          h->self(w).saved(std::move(*result), generation, epoch, w, *h, cx);
        });
      }));
  cx.notify();
}

template <class W>
void ProjectAdd::saved(client::Result<protocol::WorkspaceSaved> result, std::uint64_t generation,
                       std::uint64_t epoch, W& w, const Host<W>& host, ui::Context<W>& cx) {
  auto& pipeline = host.road.pipeline(w);
  pipeline.arrived();
  auto waiting = std::exchange(waiting_, std::nullopt);
  if (!result) {
    pipeline.settle(!commands::is_refusal(result.error()));
    host.road.status(w) = commands::operation_error_message(result.error());
    cx.notify();
    return;
  }
  pipeline.settle(false);
  host.road.succeed(w, commands::operation_feedback(client::WorkspaceUpsert::name,
                                                    protocol::OperationState::Succeeded));
  const auto& path = result->workspace.path;
  if (!project_choice::selects_saved(host.road.current(w, generation), epoch, host.epoch(w),
                                     path)) {
    cx.notify();
    return;
  }
  // The service's list follows with the next change; the window knows
  // the project now so that a launch waiting for it is not refused.
  auto& projects = host.projects(w);
  if (std::ranges::none_of(projects, [&](const protocol::Workspace& p) { return p.path == path; }))
    projects.push_back(result->workspace);
  host.select_project(w, path, cx);
  if (!waiting) return;
  host.launch(w, std::move(*waiting), path, cx);
}

}  // namespace tarv::app::catalogue
