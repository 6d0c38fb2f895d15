// What the worktree actions (worktrees::WorktreeActions) and their purpose
// input read and ask of the window: the guard, the client, the status line
// and the task list, the synced worktree list, the window's one menu, the
// worktree requests on the operation road, and the folder the window works
// in; a worktree built offers the agents to start in it.
#include <algorithm>

#include "operations/requests.hpp"
#include "root/desktop.hpp"

namespace tarv::app {

// Builds the table once and reuses it for every window, since each entry receives its Desktop as
// an argument. The outer entries are named, but must still follow the declaration order of Host's
// members. The nested Purpose is filled by position, so there the order alone decides which lambda
// does what.
const worktrees::WorktreeActions<Desktop>::Host& Desktop::worktrees_host() {
  using Actions = worktrees::WorktreeActions<Desktop>;
  using Purpose = sidebar::WorktreePurpose::Host<Desktop>;
  static const Actions::Host host{
      .self = [](Desktop& d) -> Actions& { return d.worktrees_; },
      .ready = [](Desktop& d, ui::Context<Desktop>& cx) { return d.action_ready(cx); },
      .client = [](Desktop& d) { return d.connection_.client(); },
      .status = [](Desktop& d) -> std::string& { return d.status_; },
      .notice = [](Desktop& d, status::NoticeTone tone,
                   std::string text) { d.set_notice(tone, std::move(text)); },
      .tasks = [](Desktop& d) -> tasks::Tasks& { return d.tasks_; },
      .worktrees = [](Desktop& d) -> std::vector<protocol::Worktree>& {
        // A mutable reference is returned, so the actions edit the window's synced list in place;
        // returning a copy would lose their changes.
        return d.connection_.data().worktrees;
      },
      .open_project = [](Desktop& d, const std::string& p) { d.column_.open_project(p); },
      .open_menu = [](Desktop& d, ui::Point at, std::span<const commands::Entry> entries,
                      ui::Context<Desktop>& cx) { d.menus(cx).open(at, entries); },
      .last_menu_at =
          [](const Desktop& d) {
            // The position is that of the last menu opened, so a follow-up menu appears where the
            // user was. Before any origin is recorded it falls back to (120, 120).
            return d.menu_.read().last_origin().value_or(menus::Origin{{120, 120}}).at;
          },
      .remove =
          [](Desktop& d, std::vector<protocol::WorktreeRemoveParams> batch,
             Actions::Then<client::WorktreeRemove> then, ui::Context<Desktop>& cx) {
            // Asks the guard, holds nothing: other operations may start meanwhile.
            return operations::start_requests<client::WorktreeRemove>(
                road(), d, std::move(batch), std::move(then), cx, operations::Lane::Asked);
          },
      .adopt =
          [](Desktop& d, std::vector<protocol::WorktreeAdoptParams> one,
             Actions::Then<client::WorktreeAdopt> then, ui::Context<Desktop>& cx) {
            // Adoption passes Lane::Free where removal above passes Lane::Asked, so the lane has
            // to be chosen per request and not copied from a neighbour. The callback is handed on
            // unchanged, which leaves the reading of the replies to the actions.
            return operations::start_requests<client::WorktreeAdopt>(
                road(), d, std::move(one), std::move(then), cx, operations::Lane::Free);
          },
      .cwd = [](const Desktop& d) { return d.options_.cwd.string(); },
      .leave =
          [](Desktop& d, const std::string& folder, ui::Context<Desktop>& cx) {
            // Nothing is compared here: the selection is cleared and the folder left whenever this
            // is called. The caller must first decide, for example with the cwd entry, that the
            // window really works in that folder.
            d.selecting(cx).record(nullptr);
            d.selecting(cx).leave_folder(folder);
          },
      .purpose =
          Purpose{[](Desktop& d) -> sidebar::WorktreePurpose& { return d.worktrees_.purpose(); },
                  [](Desktop& d) { return d.connection_.client(); },
                  [](Desktop& d) -> std::string& { return d.status_; },
                  [](Desktop& d, const protocol::WorktreeSaved& saved, ui::Context<Desktop>& cx) {
                    // Bound by reference on purpose, so that the push below reaches the
                    // connection's list and not a local copy.
                    auto& worktrees = d.connection_.data().worktrees;
                    // A worktree is recognised by its path. If a sync has already listed the new
                    // one, the existing entry stays and no second one is added.
                    if (std::ranges::none_of(worktrees, [&](const protocol::Worktree& w) {
                          return w.path == saved.worktree.path;
                        }))
                      worktrees.push_back(saved.worktree);
                    // The session command runs whether or not the entry was new, and after the
                    // list is settled, so the path it names is listed by then.
                    d.run_command(commands::NewSessionIn{saved.worktree.path}, cx);
                  },
                  [](Desktop& d, protocol::WorktreeCreateParams params, Purpose::Replied replied,
                     ui::Context<Desktop>& cx) {
                    // The request road takes a batch, so the single creation is wrapped in a
                    // vector, with the parameters moved rather than copied.
                    std::vector<protocol::WorktreeCreateParams> one;
                    one.push_back(std::move(params));
                    // The result goes back to the purpose input as the sign of whether the
                    // creation was started; the outcome itself arrives later through the callback.
                    return operations::start_requests<client::WorktreeCreate>(
                        road(), d, std::move(one),
                        [replied = std::move(replied)](Desktop& d, auto replies,
                                                       ui::Context<Desktop>& cx) {
                          // One request was sent, so the front reply is the whole answer. It can
                          // be moved out because replies is the callback's own copy.
                          replied(d, std::move(replies.front()), cx);
                        },
                        cx, operations::Lane::Free);
                  }}};
  return host;
}

}  // namespace tarv::app
