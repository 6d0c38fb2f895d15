/*
 * Turns a dragged row, a target row and a side into a complete new order, and carries that order
 * into the window's own records. For sessions, session_drop_at runs plan_session_reorder to
 * describe a possible drop, and apply_session_plan writes a plan into the list with a stamp such
 * as manual_stamp gives. Projects go from plan_workspace_reorder to reordered_workspaces. Rows are
 * looked up by launch id, but the plans list session ids. No state is kept between calls.
 */
#include "sidebar/reorder.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "icons/icons.hpp"
#include "tarv/display/sidebar_projection.hpp"
#include "widgets/buttons.hpp"

namespace tarv::app::sidebar {

namespace {

const Session* find_row(const Rows& rows, std::string_view launch) {
  for (const auto* s : rows)
    if (s->launch_id == launch) return s;
  return nullptr;
}

std::vector<std::string> session_ids(const Rows& rows) {
  std::vector<std::string> out;
  for (const auto* s : rows) out.push_back(s->session_id);
  return out;
}

}  // namespace

std::optional<SessionReorderPlan> plan_session_reorder(const Rows& shown, const Rows& folded,
                                                       std::string_view dragged,
                                                       std::string_view target, bool after) {
  if (dragged == target) return std::nullopt;
  const auto* d = find_row(shown, dragged);
  const auto* t = find_row(shown, target);
  if (!d || !t) return std::nullopt;
  // The shown rows split into pinned and unpinned lists, each keeping its order; p0 and u0 stay as
  // they were for the comparison below.
  Rows p0, u0;
  for (const auto* s : shown) (s->details.pinned ? p0 : u0).push_back(s);
  Rows p1 = p0, u1 = u0;
  std::erase(d->details.pinned ? p1 : u1, d);
  auto& into = t->details.pinned ? p1 : u1;
  // The dragged row is already out of its list, so the target's index needs no correction. The
  // target is always found, since it is a different row and sits in the list its own pin state
  // chose. With P pinned and A, B unpinned, dropping B after P gives P, B and A.
  const auto i = std::find(into.begin(), into.end(), t) - into.begin();
  into.insert(into.begin() + i + (after ? 1 : 0), d);
  // Dropping a row beside the neighbour it already has on that side changes neither list. A move
  // between the lists always changes both.
  if (p1 == p0 && u1 == u0) return std::nullopt;
  SessionReorderPlan plan;
  plan.pinned = session_ids(p1);
  plan.unpinned = session_ids(u1);
  // Folded rows join behind the shown ones in their own order, so the plan gives them a place as
  // well.
  for (const auto* s : folded)
    (s->details.pinned ? plan.pinned : plan.unpinned).push_back(s->session_id);
  // The dragged session takes on the target's pin state, so equal states mean no change.
  plan.pin_change = d->details.pinned == t->details.pinned ? PinChange::Keep
                    : t->details.pinned                    ? PinChange::Pin
                                                           : PinChange::Unpin;
  return plan;
}

std::optional<std::vector<std::string>> plan_workspace_reorder(std::span<const std::string> ids,
                                                               std::string_view dragged,
                                                               std::string_view target,
                                                               bool after) {
  if (dragged == target) return std::nullopt;
  const auto d = std::find(ids.begin(), ids.end(), dragged);
  const auto t = std::find(ids.begin(), ids.end(), target);
  if (d == ids.end() || t == ids.end()) return std::nullopt;
  const auto di = d - ids.begin();
  const auto ti = t - ids.begin();
  std::vector<std::string> out(ids.begin(), ids.end());
  out.erase(out.begin() + di);
  // The target's index was taken before the erase, so it drops by one when the dragged id stood
  // ahead of it. In a, b, c, d, moving a after c gives 2 + 1 - 1 = 2 and the order b, c, a, d;
  // moving d before b gives 1 and a, d, b, c.
  const auto at = ti + (after ? 1 : 0) - (di < ti ? 1 : 0);
  out.insert(out.begin() + at, std::string(dragged));
  if (std::equal(out.begin(), out.end(), ids.begin(), ids.end())) return std::nullopt;
  return out;
}

bool drop_after(float pointer_y, float row_top, float row_height) {
  // A row at 100 with height 30 has its middle at 115, and a pointer at exactly 115 still means
  // before.
  return pointer_y > row_top + row_height / 2;
}

std::optional<SessionDrop> session_drop_at(const Inputs& in, const State& st,
                                           std::string_view folder, std::string_view dragged,
                                           std::string_view target, bool after, std::int64_t now) {
  auto rows = group_rows(in, st, folder, now);
  // Using the same planner as the drop itself keeps the record empty wherever a drop would change
  // nothing.
  auto plan = plan_session_reorder(rows.shown, rows.folded, dragged, target, after);
  if (!plan) return std::nullopt;
  return SessionDrop{std::string(dragged), std::string(target), after, plan->pin_change};
}

std::int64_t manual_stamp(const Rows& shown, const Rows& folded, std::int64_t now) {
  auto stamp = now;
  // Activity can lie ahead of now: with now at 1000 and activities at 900 and 1040, the stamp is
  // 1040.
  for (const auto* rows : {&shown, &folded})
    for (const auto* s : *rows)
      if (auto at = display::activity_ms(*s)) stamp = std::max(stamp, *at);
  return stamp;
}

void apply_session_plan(std::vector<protocol::Session>& sessions, std::string_view folder,
                        const SessionReorderPlan& plan, std::int64_t stamp) {
  for (auto& s : sessions) {
    // Archived sessions and those of other folders are left as they are, and so is a session that
    // neither list names.
    if (s.cwd != folder || s.details.archived) continue;
    if (auto p = std::find(plan.pinned.begin(), plan.pinned.end(), s.session_id);
        p != plan.pinned.end()) {
      s.details.pinned = true;
      // The place in the list becomes the order, counted from 0.
      s.details.pin_order = static_cast<std::int64_t>(p - plan.pinned.begin());
    } else if (auto u = std::find(plan.unpinned.begin(), plan.unpinned.end(), s.session_id);
               u != plan.unpinned.end()) {
      s.details.pinned = false;
      // An unpinned session must not keep a pin order from earlier. All unpinned ones get the same
      // stamp, so only manual_order tells them apart.
      s.details.pin_order.reset();
      s.details.manual_order = static_cast<std::int64_t>(u - plan.unpinned.begin());
      s.details.manual_at_ms = stamp;
    }
  }
}

std::vector<protocol::Workspace> reordered_workspaces(std::span<const protocol::Workspace> all,
                                                      std::span<const std::string> plan) {
  std::vector<protocol::Workspace> out;
  for (const auto& id : plan)
    for (const auto& w : all)
      if (w.id == id) {
        out.push_back(w);
        // The position comes from the rebuilt list, not from the plan's index, so an id without a
        // project leaves no gap: with x unknown, the plan a, x, b gives a position 0 and b
        // position 1.
        out.back().position = static_cast<std::int64_t>(out.size() - 1);
        break;
      }
  std::vector<protocol::Workspace> rest;
  // Projects the plan lacks keep the position value they came with; only their place in the
  // returned list is set here.
  for (const auto& w : all)
    if (std::find(plan.begin(), plan.end(), w.id) == plan.end()) rest.push_back(w);
  std::sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

ui::Element workspace_drag_ghost(const theme::Palette& c, const DraggedWorkspace& d) {
  return ui::div()
      .id("workspace-drag-ghost")
      .flex_row()
      .items_center()
      .pt(ui::px(5))
      .pb(ui::px(5))
      .p_x(ui::px(10))
      .gap(ui::px(6))
      .rounded(6)
      .bg(ui::rgb(c.tab_active_fill))
      .border(1)
      .border_color(ui::rgba(c.border))
      .text_size(ui::px(12.5f))
      .font_weight(500)
      .text_color(ui::rgb(c.text_primary))
      .child(ui::div()
                 .text_color(ui::rgb(c.text_secondary))
                 .child(ui::sized_icon(icons::document(icons::Icon::Folder), 13)))
      .child(ui::text(d.sessions > 0 ? fmt::format("{} · {} 个会话", d.name, d.sessions) : d.name));
}

std::optional<std::string> drop_label(PinChange change) {
  switch (change) {
    case PinChange::Unpin: return "取消置顶";
    case PinChange::Pin: return "置顶";
    case PinChange::Keep: break;
  }
  return std::nullopt;
}

ui::Element drop_line(const theme::Palette& c, bool after, std::optional<std::string> label,
                      float inset) {
  // A 6 pixel dot on the 2 pixel bar is centred by a top of (2 - 6) / 2 = -2.
  auto dot = [&](bool left) {
    auto d = ui::div()
                 .absolute()
                 .top(ui::px(-2))
                 .w(ui::px(6))
                 .h(ui::px(6))
                 .rounded(9999)
                 .bg(ui::rgb(c.accent));
    return left ? std::move(d).left(ui::px(-2)) : std::move(d).right(ui::px(-2));
  };
  auto line = ui::div()
                  .id("drop-line")
                  .absolute()
                  .left(ui::px(inset))
                  .right(ui::px(6))
                  .h(ui::px(2))
                  .rounded(9999)
                  .bg(ui::rgb(c.accent))
                  .child(dot(true))
                  .child(dot(false));
  // The offset of -1 puts the 2 pixel bar half outside the row, centred on its edge.
  line = after ? std::move(line).bottom(ui::px(-1)) : std::move(line).top(ui::px(-1));
  if (label)
    line = std::move(line).child(ui::div()
                                     .absolute()
                                     .top(ui::px(-9))
                                     .right(ui::px(8))
                                     .pt(ui::px(1))
                                     .pb(ui::px(1))
                                     .p_x(ui::px(5))
                                     .rounded(4)
                                     .bg(ui::rgb(c.accent))
                                     .text_size(ui::px(10))
                                     .font_weight(500)
                                     .text_color(ui::rgb(0xFFFFFF))
                                     .child(ui::text(std::move(*label))));
  return line;
}

}  // namespace tarv::app::sidebar
