// Reordering the sidebar by drag and drop on the window: the drop record
// while the pointer moves over a row, the drop applied to the window's own
// lists at once, then sent as one receipt-backed request through the
// operation pipeline; a refusal or a failure on the same connection says
// why, and the service's order is read again.
#include <algorithm>
#include <type_traits>

#include "operations/requests.hpp"
#include "panes/drag_ghost.hpp"
#include "root/desktop.hpp"
#include "sidebar/reorder.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/operations.hpp"

namespace tarv::app {

namespace {

// Carries a drag from pointer move to request in three steps that share one drop record per list,
// in column_.session_drop and column_.project_drop. Move handlers write the record, and the next
// render draws the line from it. The drop handlers take the record out, check that it matches the
// drop, work out a plan from the lists as they are now and apply it locally. Then send_reorder
// sends the plan, and when the request fails or cannot start it reloads the service's order over
// the local one.
constexpr std::string_view sessions_offline = "后台尚未连接，暂时无法调整会话顺序。";
constexpr std::string_view projects_offline = "后台尚未连接，暂时无法调整项目顺序。";

// The right and bottom edges are outside, so touching rows never both claim a point: with rows at
// y = 0 and y = 30, each 30 high, a pointer at y = 30 is in the second alone.
bool inside(const ui::Bounds& b, ui::Point p) {
  return p.x >= b.x && p.y >= b.y && p.x < b.x + b.width && p.y < b.y + b.height;
}

}  // namespace

// Returns a decorator that the sidebar applies to each row's element. It holds a copy of the drop
// record from this render, so a changed record shows only after a notify has led to a new render.
std::function<ui::Element(ui::Element, const protocol::Session&)> Desktop::session_drop_target(
    std::uint8_t scheme, ui::Context<Desktop>& cx) {
  auto self = cx.weak_entity();
  return [self, scheme, drop = column_.session_drop](ui::Element row, const protocol::Session& s) {
    if (drop && drop->target == s.launch_id)
      row = std::move(row).relative().child(sidebar::drop_line(
          theme::palette(scheme), drop->after, sidebar::drop_label(drop->pin_change), 4));
    return std::move(row)
        .on_drag_move<panes::DraggedSession>(
            [self, folder = s.cwd, target = s.launch_id](
                const ui::DragMoveEvent& e, const panes::DraggedSession& d, ui::Window& w) {
              self.update([&](Desktop& desk, ui::Context<Desktop>& cx) {
                desk.session_drag_move(folder, target, e, d.launch, w, cx);
              });
            })
        .on_drop<panes::DraggedSession>(
            [self, target = s.launch_id](const panes::DraggedSession& d, ui::Window&) {
              self.update([&](Desktop& desk, ui::Context<Desktop>& cx) {
                desk.drop_session_in_sidebar(d.launch, target, cx);
              });
            });
  };
}

void Desktop::session_drag_move(const std::string& folder, const std::string& target,
                                const ui::DragMoveEvent& e, const std::string& dragged, ui::Window&,
                                ui::Context<Desktop>& cx) {
  // The palette and a menu cover the rows; so does the narrow window's
  // overlay closing under the pointer.
  const bool over = inside(e.bounds, e.position) && !palette_.open && !menu_open();
  // A row clears the record only if it is the row's own. Otherwise, once the pointer passed from
  // row A to row B, A's handler could wipe the record B had just written.
  if (!over) {
    if (column_.session_drop && column_.session_drop->target == target) {
      column_.session_drop.reset();
      cx.notify();
    }
    return;
  }
  auto next = sidebar::session_drop_at(
      sidebar_inputs(), sidebar_, folder, dragged, target,
      sidebar::drop_after(e.position.y, e.bounds.y, e.bounds.height), status::now_ms());
  // Pointer moves that leave the drop as it was end here, without asking for a redraw.
  if (next == column_.session_drop) return;
  column_.session_drop = std::move(next);
  cx.notify();
}

void Desktop::drop_session_in_sidebar(const std::string& dragged, const std::string& target,
                                      ui::Context<Desktop>& cx) {
  // Taken out before any check, so no later exit can leave a record behind for the next drag.
  auto drop = std::exchange(column_.session_drop, std::nullopt);
  if (!drop) return;
  if (drop->dragged != dragged || drop->target != target) return;
  const auto it =
      std::ranges::find(connection_.data().sessions, target, &protocol::Session::launch_id);
  // The target may have left the list during the drag. The redraw then removes the line that was
  // drawn for it.
  if (it == connection_.data().sessions.end()) return cx.notify();
  // A copy, since the plan applied below rewrites the list this iterator points into.
  const auto folder = it->cwd;
  const auto now = status::now_ms();
  const auto in = sidebar_inputs();
  auto rows = sidebar::group_rows(in, sidebar_, folder, now);
  auto plan = sidebar::plan_session_reorder(rows.shown, rows.folded, dragged, target, drop->after);
  // Worked out along with the plan while the rows still describe the order before the drop;
  // apply_session_plan changes the sessions they were built from.
  const auto stamp = sidebar::manual_stamp(rows.shown, rows.folded, now);
  if (!plan) return cx.notify();
  sidebar::apply_session_plan(connection_.data().sessions, folder, *plan, stamp);
  sync::changed(connection_.data());
  sidebar_.held_orders.clear();
  cx.notify();
  send_session_reorder({folder, plan->pinned, plan->unpinned}, cx);
}

// M appears only inside `typename M::Params`, from which it cannot be deduced, so callers must
// name the method.
template <class M>
void Desktop::send_reorder(typename M::Params params, std::string_view offline,
                           ui::Context<Desktop>& cx) {
  if (!connection_.client() ||
      connection_.client()->connection_state() != client::ConnectionState::Ready) {
    status_ = std::string(offline);
    cx.notify();
    return;
  }
  // The service's order replaces the one applied here: the sessions' from
  // a resync, the projects' from the catalogue. The reason is said again
  // after the reload began, whose own progress text would replace it.
  auto take_back = [](Desktop& d, ui::Context<Desktop>& cx) {
    // Copied first, because the reload overwrites the status text.
    const auto said = d.status_;
    if constexpr (std::is_same_v<M, client::WorkspaceReorder>)
      d.catalogue_.reload(catalogue_host(), d, cx);
    else
      sync::ConnectionFlow::refresh(connection_host(), d, cx);
    d.set_notice(status::NoticeTone::Warning, said);
  };
  // Remembered at sending time, so a reply that arrives after a reconnect is not held against the
  // new connection.
  const auto generation = connection_.client()->generation();
  std::vector<typename M::Params> one;
  one.push_back(std::move(params));
  const bool sent = operations::start_requests<M>(
      road(), *this, std::move(one),
      [generation, take_back](Desktop& d, auto replies, ui::Context<Desktop>& cx) {
        // Only a failure on the connection it was sent on matters.
        if (d.connection_.current(generation) && !replies.front()) take_back(d, cx);
      },
      cx);
  // Refused while another operation is out: the drop is taken back too.
  if (!sent) take_back(*this, cx);
}

void Desktop::send_session_reorder(protocol::SessionOrder order, ui::Context<Desktop>& cx) {
  send_reorder<client::SessionReorder>(std::move(order), sessions_offline, cx);
}

void Desktop::project_drag_move(const std::string& id, ui::Point at, ui::Bounds row,
                                const std::string& dragged, ui::Context<Desktop>& cx) {
  if (!inside(row, at)) {
    if (column_.project_drop && column_.project_drop->target == id) {
      column_.project_drop.reset();
      cx.notify();
    }
    return;
  }
  // A place for which there is no plan gives an empty record, which also clears a line drawn
  // earlier.
  std::vector<std::string> ids;
  for (const auto& w : connection_.data().workspaces) ids.push_back(w.id);
  const bool after = sidebar::drop_after(at.y, row.y, row.height);
  std::optional<sidebar::ProjectDrop> next;
  if (sidebar::plan_workspace_reorder(ids, dragged, id, after))
    next = sidebar::ProjectDrop{dragged, id, after};
  if (next == column_.project_drop) return;
  column_.project_drop = std::move(next);
  cx.notify();
}

void Desktop::drop_workspace(const std::string& dragged, const std::string& target,
                             ui::Context<Desktop>& cx) {
  auto drop = std::exchange(column_.project_drop, std::nullopt);
  if (!drop || drop->dragged != dragged || drop->target != target) return;
  // Planned again from the present list instead of reusing the move's result, as the projects may
  // have changed since the pointer last moved.
  std::vector<std::string> ids;
  for (const auto& w : connection_.data().workspaces) ids.push_back(w.id);
  auto plan = sidebar::plan_workspace_reorder(ids, dragged, target, drop->after);
  if (!plan) return cx.notify();
  // Reordering reads the plan, so it has to come before the plan is moved into the request.
  connection_.data().workspaces =
      sidebar::reordered_workspaces(connection_.data().workspaces, *plan);
  cx.notify();
  send_reorder<client::WorkspaceReorder>(protocol::WorkspaceOrder{std::move(*plan)},
                                         projects_offline, cx);
}

void Desktop::add_reorder_actions(sidebar::FrameActions& actions, ui::Context<Desktop>& cx) {
  auto self = cx.weak_entity();
  // With no drag over a project, these three fields keep their defaults and no drop line is
  // described.
  if (column_.project_drop) {
    actions.dragging_project = column_.project_drop->dragged;
    actions.project_drop_target = column_.project_drop->target;
    actions.project_drop_after = column_.project_drop->after;
  }
  actions.project_drag_move = [self](const std::string& id, ui::Point at, ui::Bounds row,
                                     const std::string& dragged) {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      d.project_drag_move(id, at, row, dragged, cx);
    });
  };
  actions.project_drop = [self](const std::string& dragged, const std::string& target) {
    self.update(
        [&](Desktop& d, ui::Context<Desktop>& cx) { d.drop_workspace(dragged, target, cx); });
  };
}

}  // namespace tarv::app
