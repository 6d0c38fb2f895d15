// Moving a project one place up or down, and removing a project with its
// session records after a question that counts what would go. Both are
// receipt-backed requests through the one mutation path; the removal is
// counted again after the answer, so sessions started meanwhile are
// never removed without being asked about. A project that goes, by this
// window's removal or in a list read from the service, takes along what
// the window remembered of it and, when it was current, the selection.

#include <fmt/format.h>

#include <algorithm>

#include "operations/project_order.hpp"
#include "root/desktop.hpp"
#include "sidebar/sidebar_model.hpp"
#include "tarv/client/methods.hpp"

namespace tarv::app {

void Desktop::move_workspace(const std::string& id, int step, ui::Context<Desktop>& cx) {
  if (!action_ready(cx)) return;
  auto order = operations::moved_order(connection_.data().workspaces, id, step);
  if (!order) return refuse(std::move(order.error()), cx);
  mutations_.mutate<client::WorkspaceReorder>(mutation_host(), *this,
                                              protocol::WorkspaceOrder{std::move(*order)}, {}, cx);
}

void Desktop::remove_workspace(const std::string& id, ui::Context<Desktop>& cx) {
  if (!action_ready(cx)) return;
  auto it = std::ranges::find(connection_.data().workspaces, id, &protocol::Workspace::id);
  if (it == connection_.data().workspaces.end())
    return refuse(std::string(operations::projects_changed_text), cx);
  auto counted = operations::workspace_removal(*it, connection_.data().sessions);
  if (!counted) return refuse(std::move(counted.error()), cx);
  const auto text = operations::removal_prompt(
      *counted, sidebar::project_name(connection_.data().workspaces, it->path));
  const auto generation =
      connection_.client() ? std::optional(connection_.client()->generation()) : std::nullopt;
  const auto epoch = selection_.epoch();
  auto self = cx.weak_entity();
  app_.dialogs().prompt({text.critical ? ui::PromptLevel::Critical : ui::PromptLevel::Warning,
                         text.message,
                         text.detail,
                         {"取消", "移除项目"}},
                        [self, project = *it, agreed = *counted, generation,
                         epoch](std::optional<std::size_t> answer) {
                          if (answer != 1u) return;
                          self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
                            d.remove_agreed_workspace(project, agreed, generation, epoch, cx);
                          });
                        });
}

void Desktop::remove_agreed_workspace(const protocol::Workspace& project,
                                      const operations::WorkspaceRemoval& agreed,
                                      std::optional<std::uint64_t> generation, std::uint64_t epoch,
                                      ui::Context<Desktop>& cx) {
  const auto warn = [&](std::string text) {
    set_notice(status::NoticeTone::Warning, std::move(text));
    cx.notify();
  };
  if (!generation || !connection_.current(*generation) || selection_.epoch() != epoch)
    return warn("项目选择或连接已变化，本次未移除；请重新核对。");
  auto it = std::ranges::find_if(connection_.data().workspaces, [&](const protocol::Workspace& w) {
    return w.id == project.id && w.path == project.path;
  });
  if (it == connection_.data().workspaces.end())
    return warn("项目记录已经变化，本次未移除，请重新同步。");
  auto now = operations::workspace_removal(*it, connection_.data().sessions);
  if (!now) return warn(std::move(now.error()));
  if (operations::removal_grew(agreed, *now))
    return warn("项目里有了新的会话，本次未移除；请重新确认。");
  operations::MutationExtras extras;
  extras.left_folder = project.path;
  if (agreed.sessions > 0)
    extras.success_text = "项目已移除，它的会话记录一并删除；项目文件没有删除。";
  mutations_.mutate<client::WorkspaceRemove>(
      mutation_host(), *this, protocol::WorkspaceRef{project.id, agreed.sessions > 0},
      std::move(extras), cx);
}

}  // namespace tarv::app
