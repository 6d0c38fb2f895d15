#pragma once
// Moving a project one place up or down, and removing a project with its
// session records after a question that counts what would go. Both are
// receipt-backed requests through the window's one mutation path; the
// removal is counted again after the answer, so sessions started meanwhile
// are never removed without being asked about, and it is dropped when the
// selection or the connection changed while the question was open. Nothing
// is kept; the window lends the operation road, its projects and sessions,
// the selection's counter, a project's shown name and its mutation path.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "operations/mutation_extras.hpp"
#include "operations/project_order.hpp"
#include "operations/road.hpp"
#include "tarv/protocol/workspace.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::app::operations {

struct ProjectChanges {
  template <class W>
  struct Host {
    Road<W> road;
    std::function<const std::vector<protocol::Workspace>&(const W&)> projects;
    std::function<const std::vector<protocol::Session>&(const W&)> sessions;
    std::function<std::uint64_t(const W&)> epoch;
    // The name the window shows for the project at a folder.
    std::function<std::string(const W&, const std::string& folder)> name;
    std::function<void(W&, protocol::WorkspaceOrder, ui::Context<W>&)> reorder;
    std::function<void(W&, protocol::WorkspaceRef, MutationExtras, ui::Context<W>&)> remove;
  };

  // Project `id` one place up (-1) or down (+1).
  template <class W>
  static void move(const std::string& id, int step, const Host<W>& host, W& w, ui::Context<W>& cx);
  // Project `id` removed, with its session records, after the user agreed.
  template <class W>
  static void remove(const std::string& id, const Host<W>& host, W& w, ui::Context<W>& cx);

 private:
  template <class W>
  static void refuse(std::string text, const Host<W>& host, W& w, ui::Context<W>& cx) {
    host.road.status(w) = std::move(text);
    cx.notify();
  }
  template <class W>
  static void remove_agreed(const protocol::Workspace& project, const WorkspaceRemoval& agreed,
                            std::optional<std::uint64_t> generation, std::uint64_t epoch,
                            const Host<W>& host, W& w, ui::Context<W>& cx);
};

template <class W>
void ProjectChanges::move(const std::string& id, int step, const Host<W>& host, W& w,
                          ui::Context<W>& cx) {
  if (!host.road.ready(w, cx)) return;
  auto order = moved_order(host.projects(w), id, step);
  if (!order) return refuse(std::move(order.error()), host, w, cx);
  host.reorder(w, protocol::WorkspaceOrder{std::move(*order)}, cx);
}

template <class W>
void ProjectChanges::remove(const std::string& id, const Host<W>& host, W& w, ui::Context<W>& cx) {
  if (!host.road.ready(w, cx)) return;
  const auto& projects = host.projects(w);
  auto it = std::ranges::find(projects, id, &protocol::Workspace::id);
  if (it == projects.end()) return refuse(std::string(projects_changed_text), host, w, cx);
  auto counted = workspace_removal(*it, host.sessions(w));
  if (!counted) return refuse(std::move(counted.error()), host, w, cx);
  const auto text = removal_prompt(*counted, host.name(w, it->path));
  const auto client = host.road.client(w);
  const auto generation = client ? std::optional(client->generation()) : std::nullopt;
  const auto epoch = host.epoch(w);
  auto self = cx.weak_entity();
  const auto* h = &host;
  cx.app().dialogs().prompt({text.critical ? ui::PromptLevel::Critical : ui::PromptLevel::Warning,
                             text.message,
                             text.detail,
                             {"取消", "移除项目"}},
                            [self, h, project = *it, agreed = *counted, generation,
                             epoch](std::optional<std::size_t> answer) {
                              if (answer != 1u) return;
                              self.update([&](W& w, ui::Context<W>& cx) {
                                remove_agreed(project, agreed, generation, epoch, *h, w, cx);
                              });
                            });
}

template <class W>
void ProjectChanges::remove_agreed(const protocol::Workspace& project,
                                   const WorkspaceRemoval& agreed,
                                   std::optional<std::uint64_t> generation, std::uint64_t epoch,
                                   const Host<W>& host, W& w, ui::Context<W>& cx) {
  const auto warn = [&](std::string text) {
    host.road.warn(w, std::move(text));
    cx.notify();
  };
  if (!generation || !host.road.current(w, *generation) || host.epoch(w) != epoch)
    return warn("项目选择或连接已变化，本次未移除；请重新核对。");
  const auto& projects = host.projects(w);
  auto it = std::ranges::find_if(projects, [&](const protocol::Workspace& p) {
    return p.id == project.id && p.path == project.path;
  });
  if (it == projects.end()) return warn("项目记录已经变化，本次未移除，请重新同步。");
  auto now = workspace_removal(*it, host.sessions(w));
  if (!now) return warn(std::move(now.error()));
  if (removal_grew(agreed, *now)) return warn("项目里有了新的会话，本次未移除；请重新确认。");
  MutationExtras extras;
  extras.left_folder = project.path;
  if (agreed.sessions > 0)
    extras.success_text = "项目已移除，它的会话记录一并删除；项目文件没有删除。";
  host.remove(w, protocol::WorkspaceRef{project.id, agreed.sessions > 0}, std::move(extras), cx);
}

}  // namespace tarv::app::operations
