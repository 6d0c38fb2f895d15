/*
 * Keeps the sidebar's own state (folds, widths, drags, a row waiting to be revealed) and turns
 * input into changes of it, reaching sessions, saved view, client and panes through the functions
 * behind `host_`. In a frame, `prepare` runs `resolve`, which settles `frame` and `layout`;
 * `element`, `actions`, `edge` and `inputs` then read what it left, so it has to come before them.
 * Callbacks that run later hold a weak entity and the host pointer, and find the column again with
 * `host->column`. Revealing a row takes two steps: `show_selected_row` or `show_project_row`
 * records a `Reveal`, and `scroll_to_reveal` places it once the next frame has heights to measure.
 */
#pragma once
// The sidebar column's operations (column.hpp), for the one window type
// that instantiates them.

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "keymap/key_map.hpp"
#include "panes/dragged_session.hpp"
#include "panes/side_panels.hpp"
#include "shell/background.hpp"
#include "shell/perf.hpp"
#include "shell/theme.hpp"
#include "sidebar/column.hpp"
#include "sidebar/navigation.hpp"
#include "sidebar/project_row.hpp"
#include "sidebar/project_view.hpp"
#include "sidebar/session_drag.hpp"
#include "sidebar/sidebar_view.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/json/json.hpp"
#include "widgets/splitters.hpp"

namespace tarv::app::sidebar {

namespace column_detail {

// Used by a double click on the outer edge and by `reset_sizes`. It has to stay within the 220 to
// 420 that a drag of that edge allows, or the default could not be reached by hand.
inline constexpr float default_width = 256;

// Falls back to scheme 1 while no display global is set; `edge` uses the same fallback, so the
// handle and the rows agree on their colours.
inline std::uint8_t shown_scheme(ui::App& app) {
  if (auto* d = app.try_global<theme::Display>()) return d->scheme;
  return 1;
}

// A diagnostic: with performance logging on, the sidebar can be drawn in
// the root's own render instead of through its view.
inline bool uncached_asked() {
  // An unset variable comes back as null, so the pointer is tested before it becomes a string
  // view. The value has to be exactly "1"; "true" or "01" leaves the view in use.
  const char* v = std::getenv("TARV_PERF_UNCACHED_SIDEBAR");
  return perf::enabled() && v && std::string_view(v) == "1";
}

// The dragged size for a pointer at `at`, measured from the sidebar's own
// corner (it starts after the toolbar).
inline float dragged_size(panes::PaneDragTarget target, ui::Point at, ui::Window& w,
                          float projects) {
  // Before the sidebar has been laid out there is nothing to find, and the pointer is then
  // measured from the window's left edge.
  const auto column = w.find("sidebar");
  const float left = column ? column->bounds.x : 0;
  switch (target) {
    // `projects` and the 1 taken off for the thread column are what lies between the sidebar's
    // corner and that column. With the corner at 50 and projects at 160, a pointer at 450 gives
    // 450 - 50 - 160 - 1 = 239; a pointer at 700 gives 489, held to 360.
    case panes::PaneDragTarget::ProjectsColumn: return std::clamp(at.x - left, 128.0f, 240.0f);
    case panes::PaneDragTarget::ThreadColumn:
      return std::clamp(at.x - left - projects - 1, 200.0f, 360.0f);
    case panes::PaneDragTarget::ProjectsHeight: {
      const auto area = w.find("sidebar-projects-area");
      const float top = area ? area->bounds.y : 0;
      // The inner max keeps the upper bound from falling under 116, which std::clamp requires. A
      // window 800 high allows 116 to 562; one 300 high would give 62, so the height is fixed at
      // 116.
      return std::clamp(at.y - top, 116.0f, std::max(116.0f, w.size().height - 238));
    }
    case panes::PaneDragTarget::Sidebar:
    case panes::PaneDragTarget::RightPanel: break;
  }
  return std::clamp(at.x - left, 220.0f, 420.0f);
}

}  // namespace column_detail

// Collapsed folders are added to those already in the state, while the hidden flag is overwritten.
// `save` is the other direction and replaces the whole saved list.
template <class W>
void Column<W>::restore(const options::ViewState& saved) {
  state.collapsed.insert(saved.collapsed.begin(), saved.collapsed.end());
  state.hidden = saved.sidebar_hidden;
}

template <class W>
void Column<W>::save(options::ViewState& saved) const {
  saved.collapsed.assign(state.collapsed.begin(), state.collapsed.end());
  saved.sidebar_hidden = state.hidden;
}

// The host knows nothing of the arrangement, so the layout of the last `resolve` is filled in
// here. Code that does not depend on the layout asks `host_->inputs` directly.
template <class W>
Inputs Column<W>::inputs(const W& w) const {
  auto in = host_->inputs(w);
  in.layout = layout;
  return in;
}

// Answers from the cached summary while the sessions, the change marker and the synced flag are
// the ones it was made from. The host's edits are fetched only when it has to be made again, and
// an absent `edits` function stands for no edits. Read the result at once: a later call may work
// the summary out afresh.
template <class W>
const ListSummary& Column<W>::list_summary(const W& w) const {
  const auto in = host_->inputs(w);
  const auto changes = host_->changes(w);
  if (summary.current(in.sessions, changes, in.synced)) return summary.last();
  const auto edits = host_->edits ? host_->edits(w) : ListEdits{};
  return summary.of(in.sessions, changes, in.synced, &edits);
}

// Builds the session column's lines from the current state, group headings and all. `reveal_index`
// counts positions in this result, so it has to give the same lines, in the same order, as the
// list on screen.
template <class W>
std::vector<Line> Column<W>::session_list_lines(const W& w) const {
  const auto in = inputs(w);
  ListFacts facts;
  facts.counts = &host_->counts(w);
  // These two lambdas hold `w` by reference, which is fine because `facts` does not outlive this
  // call.
  facts.unloaded = [this, &w](const std::string& folder) { return host_->unloaded(w, folder); };
  facts.loading = [this, &w](const std::string& folder) { return host_->loading(w, folder); };
  facts.purpose_for = host_->purpose_for(w);
  return sidebar::session_lines(in, state, facts, project_in_view(in, state, groups(in)),
                                status::now_ms());
}

// The drawn rows, top to bottom: a range never reaches a row the user
// cannot see (a collapsed group's, one past a cap).
template <class W>
std::vector<std::string> Column<W>::drawn_rows(const W& w) const {
  std::vector<std::string> out;
  for (const auto* s : jump_order(inputs(w), state, status::now_ms())) out.push_back(s->launch_id);
  return out;
}

// The rows that carry a jump number: none until the numbers are shown, then at most the first nine
// of the order `drawn_rows` returns. With twelve drawn rows, the last three get no number.
template <class W>
std::vector<std::string> Column<W>::numbered_rows(const W& w) const {
  std::vector<std::string> out;
  if (!state.jump_numbers_shown) return out;
  for (const auto* s : jump_order(inputs(w), state, status::now_ms())) {
    if (out.size() == 9) break;
    out.push_back(s->launch_id);
  }
  return out;
}

// Tells whether the row cap leaves out sessions of this folder. It passes a plain false rather
// than looking up the folder in `state.expanded_groups`, because `toggle_more_rows` asks after it
// has already put the folder there.
template <class W>
bool Column<W>::group_hides_rows(const W& w, const std::string& folder) const {
  auto in = inputs(w);
  auto rows = group_rows(in, state, folder, status::now_ms());
  return cap_group_rows(rows.shown, group_row_limit(in, folder), false, in.selected_launch,
                        in.synced)
             .hidden > 0;
}

// Copies the folder's sessions, the shown ones first and the folded ones after them, so that the
// result does not depend on the row pointers it was gathered from.
template <class W>
std::vector<protocol::Session> Column<W>::folder_sessions(const W& w,
                                                          const std::string& folder) const {
  const auto rows = group_rows(inputs(w), state, folder, status::now_ms());
  std::vector<protocol::Session> listed;
  for (const auto* group : {&rows.shown, &rows.folded})
    for (const auto* s : *group) listed.push_back(*s);
  return listed;
}

// Engaged means the row orders are being held still. It is turned on by the rows through
// `actions.engage` and off by the mouse listener of `prepare`; a call that changes nothing costs
// no repaint.
template <class W>
void Column<W>::set_engaged(W& w, bool engaged, ui::Context<W>& cx) {
  auto in = inputs(w);
  if (sidebar::set_engaged(state, in, engaged, false, status::now_ms())) cx.notify();
}

// Collapsed groups are part of the saved view, so the flip is written at once. Repainting is left
// to the caller.
template <class W>
void Column<W>::toggle_group(W& w, const std::string& folder) {
  sidebar::toggle_group(inputs(w), state, folder);
  host_->save_view(w);
}

template <class W>
void Column<W>::toggle_more_rows(W& w, const std::string& folder, ui::Context<W>& cx) {
  // `erase` reports whether the folder was there: if so, this click was the one that shrinks the
  // group again and there is nothing more to do.
  if (state.expanded_groups.erase(folder)) return;
  state.expanded_groups.insert(folder);
  // Expanding a group that hides nothing locally shows the service's
  // older sessions instead.
  if (host_->unloaded(w, folder) > 0 && !group_hides_rows(w, folder))
    host_->load_more(w, folder, cx);
}

// Flips the folder's unfolded mark: a mark that could be erased was set, otherwise it is set now.
// Unlike collapsed groups, these marks are not written by `save`.
template <class W>
void Column<W>::toggle_folded_rows(W&, const std::string& folder) {
  if (!state.unfolded_groups.erase(folder)) state.unfolded_groups.insert(folder);
}

// Called when the selection moved: closes the narrow window's overlay and, if following the
// selection changed what the session column lists, starts that list at its top, since the old
// scroll position belonged to other rows.
template <class W>
void Column<W>::follow_selection(W& w) {
  narrow = false;
  if (sidebar::follow_selection(inputs(w), state)) session_lines.scroll_to(0);
}

template <class W>
void Column<W>::unfold_group(const std::string& folder) {
  state.collapsed.erase(folder);
}

template <class W>
void Column<W>::show_all_rows(const std::string& folder) {
  state.expanded_groups.insert(folder);
}

template <class W>
void Column<W>::stop_browsing() {
  state.browsing_project.reset();
}

// Puts the project in the session column and unfolds it, as a browsed project with its group still
// collapsed would show no sessions. Nothing is saved or repainted here.
template <class W>
void Column<W>::open_project(const std::string& folder) {
  state.collapsed.erase(folder);
  state.browsing_project = folder;
}

// Drops the frozen row orders, so the next build sorts afresh even while the pointer is still in
// the list.
template <class W>
void Column<W>::release_held_orders() {
  state.held_orders.clear();
}

// In a narrow window the overlay flag alone decides; the saved hidden choice and the wide terminal
// mode count only from `narrow_window_width` up. With no window to measure, the wide rule is used.
template <class W>
bool Column<W>::shown(const W& w) const {
  const auto* window = host_->shown_window(w);
  if (window && window->size().width < narrow_window_width) return narrow;
  return sidebar_visible(state) && !host_->terminal_wide(w);
}

// Returns true only when the saved choice changed, so callers know whether to save. Opening the
// overlay returns false because `narrow` is not part of the saved view.
template <class W>
bool Column<W>::show(W& w) {
  const auto* window = host_->shown_window(w);
  if (window && window->size().width < narrow_window_width) {
    narrow = true;
    return false;
  }
  return std::exchange(state.hidden, false);
}

// The group is unfolded even while the board is open, so it is found open afterwards; the scroll
// is skipped then, because the board is drawn in place of the rows.
template <class W>
void Column<W>::reveal_located(W& w, const std::string& folder) {
  state.collapsed.erase(folder);
  if (!host_->board_open(w)) show_selected_row(w);
}

// Selects the run as a click would, then opens the group that holds it
// and scrolls its row into view (stepping reaches rows of collapsed groups
// and of other projects).
template <class W>
void Column<W>::select_from_keys(W& w, const std::string& launch, ui::Context<W>& cx) {
  host_->select(w, launch, cx);
  // The selection is read back instead of assumed: if the host did not take it, or the board
  // covers the rows, there is no row to reveal.
  if (host_->board_open(w) || host_->inputs(w).selected_launch != launch) return;
  const auto folder = host_->selected_folder(w);
  if (!folder) return;
  // `show_selected_row` unfolds groups too but does not save them, so a fold undone here is
  // written first.
  if (state.collapsed.erase(*folder)) host_->save_view(w);
  show_selected_row(w);
}

// Opens the session at a jump position. An index that `jump_target` finds no session for does
// nothing.
template <class W>
void Column<W>::jump_to(W& w, std::size_t index, ui::Context<W>& cx) {
  if (auto target = jump_target(inputs(w), state, index, status::now_ms()))
    select_from_keys(w, *target, cx);
}

// Moves the selection by `delta` places in the step order, counted from the selected run; nothing
// happens when `step_target` has no session to give.
template <class W>
void Column<W>::step_session(W& w, int delta, ui::Context<W>& cx) {
  const auto in = inputs(w);
  auto order = step_order(in, state, status::now_ms());
  if (auto target = step_target(order, in.selected_launch, delta)) select_from_keys(w, *target, cx);
}

template <class W>
void Column<W>::toggle(W& w, ui::Context<W>& cx) {
  // The wide terminal mode gave the sidebar's room to the panes: the key
  // takes it back and shows the sidebar, rather than flipping a choice
  // nothing on screen would show.
  if (host_->terminal_wide(w)) {
    host_->end_wide(w);
    if (show(w)) host_->save_view(w);
    return cx.notify();
  }
  // A narrow window has no sidebar column: the key opens and closes the
  // overlay and leaves the column's saved choice alone.
  auto* window = host_->shown_window(w);
  if (window && window->size().width < narrow_window_width) {
    narrow = !narrow;
  } else if (toggle_sidebar(state)) {
    host_->save_view(w);
  }
  cx.notify();
}

// The selected run's row (or, with none, the current project's) brought
// into the sidebar: the sidebar (or the narrow window's overlay) shown over
// whatever stood in its place, the group holding the run unfolded.
template <class W>
void Column<W>::reveal_selected(W& w, ui::Context<W>& cx) {
  // Whatever stands in the sidebar's place is cleared first, so that the row set up below has
  // somewhere to be drawn.
  host_->give_way(w);
  auto* window = host_->shown_window(w);
  if (window && window->size().width < narrow_window_width) {
    // The toggle is reached only while the sidebar is hidden, so this branch can show it but not
    // hide it.
    narrow = true;
  } else if (!sidebar_visible(state) && toggle_sidebar(state)) {
    host_->save_view(w);
  }
  const auto in = host_->inputs(w);
  if (in.selected_launch)
    show_selected_row(w);
  else
    show_project_row(w, in.cwd);
  // Revealing a row leaves the keyboard with the terminal, not with the sidebar.
  host_->focus_terminal(w);
  cx.notify();
}

// Another project's sessions in the session column, nothing selected
// there; a project with nothing to show becomes the current one instead,
// which shows its empty state.
template <class W>
void Column<W>::browse_project(W& w, const std::string& folder, ui::Context<W>& cx) {
  const auto in = inputs(w);
  // True means another project's sessions now fill the column: the old scroll position and the
  // picked rows belonged to the former list, so both go.
  if (sidebar::browse_project(in, state, folder)) {
    session_lines.scroll_to(0);
    host_->clear_picks(w, cx);
  }
  // Sessions the service holds but has not sent count as something to browse, hence the unloaded
  // number. The overlay is closed only when the project becomes the current one; while browsing it
  // stays open for choosing a session.
  if (!nothing_to_browse(in, folder, host_->unloaded(w, folder))) return cx.notify();
  narrow = false;
  host_->select_project(w, folder, cx);
}

// Shows the jump numbers after the modifiers have been held for a while. Keep leaves a running
// timer alone, Hide ends the wait and forgets any chord, and Arm starts a new wait. The timer's
// callback only sets the flag; `numbered_rows` turns it into numbers at the next render.
template <class W>
void Column<W>::jump_modifiers(W&, const ui::Modifiers& held, ui::Context<W>& cx) {
  switch (jump_numbers(held, state.jump_numbers_shown, jump_timer_.active(), state.jump_chorded)) {
    case JumpNumbers::Keep: return;
    case JumpNumbers::Hide:
      jump_timer_.cancel();
      state.jump_chorded = false;
      // A repaint is needed only if numbers were on screen; releasing the keys before the delay
      // ran out changes nothing visible.
      if (std::exchange(state.jump_numbers_shown, false)) cx.notify();
      return;
    case JumpNumbers::Arm: break;
  }
  jump_timer_ = ui::Timer(cx.executor(), ui::Millis(jump_number_delay_ms),
                          [self = cx.weak_entity(), host = host_] {
                            self.update([host](W& d, ui::Context<W>& cx) {
                              host->column(d).state.jump_numbers_shown = true;
                              cx.notify();
                            });
                          });
}

// A chord typed quickly does not need the numbers, so the wait is cancelled. The mark is handed to
// `jump_numbers` on later modifier changes and stays until a Hide clears it.
template <class W>
void Column<W>::jump_chord_pressed(W&) {
  jump_timer_.cancel();
  state.jump_chorded = true;
}

// The outer width to draw, worked out from the stored width and the drag in progress.
// `finish_drag` relies on this giving the stored width once `drag` is empty.
template <class W>
float Column<W>::shown_width() const {
  return panes::sidebar_width({.sidebar_width = width}, drag);
}

// Takes over a width that came from the settings. It does not send it, as `send_width` would, so a
// received value is not written back.
template <class W>
void Column<W>::take_width(float preference) {
  width = preference;
}

// Closes the narrow window's overlay and tells whether it was open, so a caller can see if the
// call did anything.
template <class W>
bool Column<W>::close_overlay() {
  return std::exchange(narrow, false);
}

// Applies the width to this window first, then writes it to the service's settings in the
// background. Without a ready connection the width holds here but is not stored or queued.
template <class W>
void Column<W>::send_width(W& w, float next, ui::Context<W>& cx) {
  width = next;
  const auto client = host_->client(w);
  if (!client || client->connection_state() != client::ConnectionState::Ready) return;
  // One write at a time, the latest width last: two writes on their own
  // threads could land in either order and keep the older width.
  if (width_sending) {
    // One slot is enough, since an older waiting width is of no use. If 300 is being written when
    // 320 and then 340 arrive, 320 is overwritten and 340 is the next one sent.
    width_pending = next;
    return;
  }
  json::Object patch;
  patch.set("sidebar_width", json::Value(static_cast<double>(next)));
  protocol::SettingsPatch params{json::Value(std::move(patch))};
  // The call waits for its reply, so it runs off the window's thread and takes its own copies of
  // the client and the parameters. An empty string means success; anything else is the error text.
  auto rx = runtime::background(cx.executor(), [client, params = std::move(params)] {
    auto reply = client->template call<client::SettingsUpdate>(params);
    return reply ? std::string() : reply.error().message();
  });
  // If the work could not be started, `width_sending` must stay false: no reply would ever come to
  // clear it, and later widths would queue for good.
  if (!rx) return;
  width_sending = true;
  host_->tasks(w).push_on(
      cx.executor(),
      cx.spawn([rx = std::move(*rx), host = host_](ui::WeakEntity<W> self) mutable -> ui::Task<> {
        auto failure = co_await rx.recv();
        self.update([&](W& d, ui::Context<W>& cx) {
          auto& column = host->column(d);
          // Cleared before the waiting width is sent below; otherwise that call would find a write
          // in progress and put the width straight back in the queue.
          column.width_sending = false;
          // The width stays as dragged for this window either way; only the
          // next start would miss it.
          if (failure && !failure->empty()) {
            host->say(d, "没能保存侧栏宽度：" + *failure);
            cx.notify();
          }
          // The slot is emptied as it is read, so the nested `send_width` starts one new write and
          // a width that arrives during it can wait in turn.
          if (auto pending = std::exchange(column.width_pending, std::nullopt))
            column.send_width(d, *pending, cx);
        });
      }));
}

// Works out the sidebar's arrangement for this frame from the window, the saved sizes and any
// drag. It also stores the result in `layout`, which decides what the outer edge resizes and what
// the inner handle does, so those have to be built after it.
template <class W>
Frame Column<W>::resolve(W& w, ui::Window& window) {
  const auto& view_state = host_->view(w);
  panes::PanelContext ctx;
  ctx.window_width = window.size().width;
  ctx.activity_shown = host_->board_open(w);
  ctx.settings_shown = host_->settings_shown(w);
  // Counting stops at two: the arrangement needs to know only whether there are no groups, one, or
  // several.
  ctx.project_groups = group_count_up_to(inputs(w), 2);
  ctx.mode = static_cast<panes::SidebarLayoutMode>(view_state.sidebar_layout_mode);
  panes::PanelSizes sizes;
  sizes.sidebar_width = width;
  // The fallbacks 160, 228 and, for the height, 240 are repeated in `press_handle` and
  // `toggle_layout`. They have to match, or a first press on a handle would make the size jump.
  sizes.projects_width = view_state.sidebar_projects_width.value_or(160);
  sizes.thread_width = view_state.sidebar_thread_width.value_or(228);
  // The right panel's room beside the panes, as the last frame laid it out.
  if (auto panel = window.find("right-panel"); panel && !host_->terminal_wide(w)) {
    ctx.right_panel_current = true;
    sizes.files_width = panel->bounds.width;
  }
  const auto arranged = panes::arrange_sidebar(ctx, sizes, drag);
  Frame f;
  f.mode = static_cast<std::uint8_t>(view_state.sidebar_layout_mode);
  f.window_height = window.size().height;
  // A drag keeps its size in `width` whatever its direction, so for this handle the field holds a
  // height.
  f.projects_height = drag && drag->target == panes::PaneDragTarget::ProjectsHeight
                          ? drag->width
                          : view_state.sidebar_projects_height.value_or(240);
  using Kind = panes::SidebarArrangement::Kind;
  f.layout = arranged.kind == Kind::SideBySide ? Layout::SideBySide
             : arranged.kind == Kind::Stacked  ? Layout::Stacked
                                               : Layout::SingleList;
  // Side by side, the arrangement's two numbers are the project and session columns; in the other
  // layouts the first is the whole width and the second is not used.
  if (f.layout == Layout::SideBySide) {
    f.projects_width = arranged.first;
    f.thread_width = arranged.second;
  } else {
    f.width = arranged.first;
  }
  // Covers the handle between projects and sessions only. The outer edge, which is the session
  // column's handle when side by side, gets its dragged look in `edge`.
  f.handle_dragged = drag && (drag->target == panes::PaneDragTarget::ProjectsColumn ||
                              drag->target == panes::PaneDragTarget::ProjectsHeight);
  layout = f.layout;
  return f;
}

// A press on one of the sidebar's own handles starts its drag; a double
// click restores its default size.
template <class W>
void Column<W>::press_handle(W& w, panes::PaneDragTarget target, const ui::MouseDownEvent& e,
                             ui::Context<W>& cx) {
  auto& view_state = host_->view(w);
  if (e.click_count >= 2) {
    drag.reset();
    // The outer width lives in the service's settings and goes through `send_width`; the inner
    // sizes are part of the window's saved view.
    if (target == panes::PaneDragTarget::Sidebar) {
      send_width(w, column_detail::default_width, cx);
    } else {
      const float size = panes::default_size(target);
      if (target == panes::PaneDragTarget::ProjectsColumn) view_state.sidebar_projects_width = size;
      if (target == panes::PaneDragTarget::ThreadColumn) view_state.sidebar_thread_width = size;
      if (target == panes::PaneDragTarget::ProjectsHeight)
        view_state.sidebar_projects_height = size;
      host_->save_view(w);
    }
  } else {
    // A drag starts from the size on screen, so a press released without moving ends at the size
    // it began with.
    float now = shown_width();
    if (target == panes::PaneDragTarget::ProjectsColumn)
      now = view_state.sidebar_projects_width.value_or(160);
    if (target == panes::PaneDragTarget::ThreadColumn)
      now = view_state.sidebar_thread_width.value_or(228);
    if (target == panes::PaneDragTarget::ProjectsHeight)
      now = view_state.sidebar_projects_height.value_or(240);
    drag = panes::PaneDrag{now, target};
  }
  cx.notify();
}

// Builds the outer edge's handle and, while a sidebar drag is on, the window listeners that follow
// it. They are set on the window, not the handle, because the pointer soon leaves a strip this
// thin.
template <class W>
ui::PaneSplitterParts Column<W>::edge(W&, ui::Window& window, ui::Context<W>& cx) {
  auto self = cx.weak_entity();
  const auto* host = host_;
  if (drag && drag->target != panes::PaneDragTarget::RightPanel) {
    // The dragged size follows the pointer.
    window.on_window_mouse_move([self, host](const ui::MouseMoveEvent& e, ui::Window& win) {
      self.update([&](W& d, ui::Context<W>& cx) {
        auto& column = host->column(d);
        // The drag may have ended since this listener was set up, for example through an earlier
        // event in the same frame.
        if (!column.drag) return;
        // A move with no button held means the release was not seen here, as when it happened
        // outside the window; the drag ends now at its last size.
        if (!e.pressed_button) return column.finish_drag(d, cx);
        // The pointer gives the size directly instead of adding up steps, so it cannot drift. The
        // project column's width is passed in because the session column starts after it.
        column.drag->width = column_detail::dragged_size(
            column.drag->target, e.position, win,
            panes::projects_width(
                {.projects_width = host->view(d).sidebar_projects_width.value_or(160)},
                std::nullopt));
        cx.notify();
      });
    });
    window.on_window_mouse_up([self, host](const ui::MouseUpEvent&, ui::Window&) {
      self.update([host](W& d, ui::Context<W>& cx) { host->column(d).finish_drag(d, cx); });
    });
  }
  // Side by side, the outer edge sizes the session column.
  const auto target = layout == Layout::SideBySide ? panes::PaneDragTarget::ThreadColumn
                                                   : panes::PaneDragTarget::Sidebar;
  const auto* display = cx.app().template try_global<theme::Display>();
  return ui::pane_splitter_parts(
      theme::palette(display ? display->scheme : 1), "sidebar-handle", true,
      drag && drag->target == target,
      [self, host, target](const ui::MouseDownEvent& e, ui::Window&) {
        self.update(
            [&](W& d, ui::Context<W>& cx) { host->column(d).press_handle(d, target, e, cx); });
      },
      6);
}

template <class W>
void Column<W>::finish_drag(W& w, ui::Context<W>& cx) {
  // Taking the drag out first makes a second call harmless, as when a buttonless move and a
  // mouse-up both end it. It also makes `shown_width()` below give the width from before the drag,
  // which is what the new one is compared with.
  auto done = std::exchange(drag, std::nullopt);
  if (!done) return;
  auto& view_state = host_->view(w);
  switch (done->target) {
    case panes::PaneDragTarget::Sidebar:
      // A press that did not move the edge changes nothing.
      if (done->width != shown_width()) send_width(w, done->width, cx);
      break;
    case panes::PaneDragTarget::ProjectsColumn:
      // The view's sizes change only here, at the end of the drag; until then the drawn size comes
      // from `drag`, so one drag saves the view once.
      view_state.sidebar_projects_width = done->width;
      host_->save_view(w);
      break;
    case panes::PaneDragTarget::ThreadColumn:
      view_state.sidebar_thread_width = done->width;
      host_->save_view(w);
      break;
    case panes::PaneDragTarget::ProjectsHeight:
      view_state.sidebar_projects_height = done->width;
      host_->save_view(w);
      break;
    case panes::PaneDragTarget::RightPanel: break;
  }
  cx.notify();
}

// Restores all four sizes. The drag is dropped first, or its size would go on overriding the
// defaults and be stored at the release.
template <class W>
void Column<W>::reset_sizes(W& w, ui::Context<W>& cx) {
  drag.reset();
  send_width(w, column_detail::default_width, cx);
  auto& view_state = host_->view(w);
  view_state.sidebar_projects_width = panes::default_size(panes::PaneDragTarget::ProjectsColumn);
  view_state.sidebar_thread_width = panes::default_size(panes::PaneDragTarget::ThreadColumn);
  view_state.sidebar_projects_height = panes::default_size(panes::PaneDragTarget::ProjectsHeight);
  host_->save_view(w);
  host_->notice(w, status::NoticeTone::Success, "已恢复默认侧栏尺寸");
  cx.notify();
}

// Stores the layout choice and passes it to the keymap, so that both hold the same one. Numbers
// above 2 are taken as 2: a mode of 7 becomes 2. Choosing the current mode again saves nothing.
template <class W>
void Column<W>::set_layout_mode(W& w, unsigned char mode, ui::App& app) {
  auto& view_state = host_->view(w);
  const auto chosen = static_cast<options::SidebarLayoutMode>(std::min<unsigned char>(mode, 2));
  if (view_state.sidebar_layout_mode == chosen) return;
  view_state.sidebar_layout_mode = chosen;
  host_->save_view(w);
  keymap::set_sidebar_layout(app, static_cast<keymap::SidebarLayout>(chosen));
}

// Arranges the sidebar twice, before and after the switch. The first result shows what is on
// screen, which the stored mode alone does not tell, and picks the mode to go to; the second shows
// what the window's size really allows, so the notice can say so.
template <class W>
void Column<W>::toggle_layout(W& w, ui::Context<W>& cx) {
  const auto& view_state = host_->view(w);
  panes::PanelContext ctx;
  if (auto windows = cx.app().windows(); !windows.empty())
    ctx.window_width = windows.front()->size().width;
  ctx.sidebar_hidden = state.hidden;
  ctx.activity_shown = host_->board_open(w);
  ctx.settings_shown = host_->settings_shown(w);
  ctx.project_groups = group_count_up_to(inputs(w), 2);
  ctx.mode = static_cast<panes::SidebarLayoutMode>(view_state.sidebar_layout_mode);
  panes::PanelSizes sizes;
  sizes.sidebar_width = width;
  sizes.projects_width = view_state.sidebar_projects_width.value_or(160);
  sizes.thread_width = view_state.sidebar_thread_width.value_or(228);
  const auto now = panes::arrange_sidebar(ctx, sizes, drag);
  const auto mode = panes::toggled_mode(now.kind, ctx.mode);
  set_layout_mode(w, static_cast<unsigned char>(mode), cx.app());
  // `ctx` is a copy taken before the switch, so the new mode has to be put in by hand before
  // arranging again.
  ctx.mode = mode;
  const auto after = panes::arrange_sidebar(ctx, sizes, drag);
  if (auto notice = panes::sidebar_mode_notice(mode, after, panes::two_areas_possible(ctx));
      !notice.empty())
    host_->notice(w, status::NoticeTone::Success, std::move(notice));
  cx.notify();
}

// Opens whatever hides the selected run's row and records a reveal for it. Nothing scrolls yet:
// the list has to be drawn with the opened groups first, after which `scroll_to_reveal` places the
// row.
template <class W>
void Column<W>::show_selected_row(W& w) {
  const auto in = inputs(w);
  if (!in.selected_launch) return;
  const auto& launch = *in.selected_launch;
  // The session area shows the selected session's project again.
  leave_browsing(in);
  const auto now = status::now_ms();
  // Taken after `leave_browsing`, so the project in view is the selected run's and not the one
  // browsed a moment ago.
  const auto all = groups(in);
  if (auto project = project_in_view(in, state, all)) {
    // A project's sessions may sit under its own folder or under one of its worktrees, each a
    // group with its own folds. A project with two worktrees gives three keys to look through.
    std::vector<std::string> keys{*project};
    for (const auto* t : project_worktrees(in, *project)) keys.push_back(t->path);
    for (const auto& key : keys) {
      const auto rows = group_rows(in, state, key, now);
      auto holds = [&](const Rows& list) {
        return std::ranges::any_of(
            list, [&](const protocol::Session* s) { return s->launch_id == launch; });
      };
      if (holds(rows.shown)) state.collapsed.erase(key);
      // A run among the folded rows is behind two folds, the group's and that of its older rows,
      // so both are opened.
      if (holds(rows.folded)) {
        state.collapsed.erase(key);
        state.unfolded_groups.insert(key);
      }
    }
  }
  pending_reveal_ = Reveal{row_id(launch), false, launch};
}

// A project browsed meanwhile is left as browsing away from it would leave
// it: its show-all and folded marks go, the list starts at its top.
template <class W>
void Column<W>::leave_browsing(const Inputs& in) {
  if (sidebar::follow_selection(in, state)) session_lines.scroll_to(0);
  state.browsing_project.reset();
}

// The project counterpart of `show_selected_row`: the true marks a row of the project list, and no
// launch is recorded because none has to be checked before scrolling.
template <class W>
void Column<W>::show_project_row(W& w, const std::string& folder) {
  leave_browsing(inputs(w));
  state.collapsed.erase(folder);
  pending_reveal_ = Reveal{project_row_id(folder), true, {}};
}

// Where the revealed row sits in its list, as the list was last built.
template <class W>
std::optional<std::size_t> Column<W>::reveal_index(const W& w, const Reveal& reveal) const {
  // Projects are matched by the same row id that `show_project_row` recorded. No match means the
  // project has no row now, and the reveal then moves nothing in this list.
  if (reveal.projects) {
    const auto all = groups(inputs(w));
    for (std::size_t i = 0; i < all.size(); ++i)
      if (project_row_id(all[i].folder) == reveal.id) return i;
    return std::nullopt;
  }
  const auto lines = session_list_lines(w);
  // Headings and other lines without a session are passed over but still counted, since the list
  // numbers all its lines.
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].session && row_id(lines[i].session->launch_id) == reveal.id) return i;
  return std::nullopt;
}

// Runs once the frame that draws the row is laid out. The row's place
// comes from the list's own heights, so a row far from the viewport (not
// built) is reached the same way as a near one.
template <class W>
void Column<W>::scroll_to_reveal(W&, ui::Window& window, ui::Context<W>& cx) {
  if (!pending_reveal_) return;
  // Taken out before the callback is scheduled, so a further render does not schedule it twice and
  // a newer reveal can be recorded in the meantime.
  auto reveal = std::move(*pending_reveal_);
  pending_reveal_.reset();
  window.on_next_frame([self = cx.weak_entity(), host = host_, reveal](ui::Window&) {
    self.update([&](W& d, ui::Context<W>& cx) {
      auto& column = host->column(d);
      switch (column.place_revealed_row(d, reveal)) {
        case RevealDone::Scrolled: cx.notify(); break;
        // Tried again at the next render (the session's arrival brings
        // one), unless a newer reveal took its place.
        case RevealDone::Waiting:
          if (!column.pending_reveal_) column.pending_reveal_ = reveal;
          break;
        case RevealDone::Unchanged: break;
      }
    });
  });
}

// Scrolls the list that holds the row, if it has to move, and reports what happened: Scrolled asks
// for a repaint, Waiting for another try at a later render, and Unchanged ends the reveal.
template <class W>
typename Column<W>::RevealDone Column<W>::place_revealed_row(W& w, const Reveal& reveal) {
  if (!reveal.projects) {
    // A reveal of a run no longer selected, or archived, is dropped.
    const auto in = host_->inputs(w);
    if (in.selected_launch != reveal.launch) return RevealDone::Unchanged;
    const auto found = std::ranges::find(in.sessions, reveal.launch, &protocol::Session::launch_id);
    // A run can be selected before the service has listed it, so a missing session is waited for
    // rather than given up.
    if (found == in.sessions.end()) return RevealDone::Waiting;
    if (found->details.archived) return RevealDone::Unchanged;
  }
  // Remembers a move of either list, so that jumping to the top of the sessions is still repainted
  // when the project's own row needs no scrolling or is not found.
  bool scrolled = false;
  // A project is revealed with the top of its sessions.
  if (reveal.projects && session_lines.scroll().offset().y < -0.5f) {
    session_lines.scroll_to(0);
    scrolled = true;
  }
  auto& list = reveal.projects ? project_lines : session_lines;
  const auto at = reveal_index(w, reveal);
  // The lines were counted from the current state, but the list has the length it was last drawn
  // with; an index past its end has no height to ask for.
  if (!at || *at >= list.count()) return scrolled ? RevealDone::Scrolled : RevealDone::Unchanged;
  const auto& handle = list.scroll();
  const auto view_bounds = handle.bounds();
  // The project list starts its rows below a margin that its own heights do not include.
  const float inset = reveal.projects ? projects_list_inset : 0;
  const float top = inset + list.top_of(*at);
  const auto next = reveal_scroll_offset(top, top + list.height_of(*at), 0, view_bounds.height,
                                         handle.offset().y, handle.max_offset().height);
  // Offsets are zero or negative, growing more negative further down the list. For a row at 900
  // and a new offset of -540, the value passed is -(900 - 540) = -360, which puts the row 360
  // below the top of the view. No offset means the list can stay where it is.
  if (next) {
    // Held by the row itself, so heights measured above it later keep it
    // where it was placed.
    list.scroll_to(*at, -(top + *next));
    scrolled = true;
  }
  return scrolled ? RevealDone::Scrolled : RevealDone::Unchanged;
}

namespace column_detail {

// The left and top edges belong to the box, the right and bottom ones do not. With rows at 0 to 30
// and 30 to 60, a pointer at 30 is in the second only, so two touching rows do not both claim a
// drop.
inline bool inside(const ui::Bounds& b, ui::Point p) {
  return p.x >= b.x && p.y >= b.y && p.x < b.x + b.width && p.y < b.y + b.height;
}

}  // namespace column_detail

// A session row as a drop target: the drop line while the pointer is over
// it, the drop applied to the window's own list at once and then sent.
template <class W>
std::function<ui::Element(ui::Element, const protocol::Session&)> Column<W>::drop_target(
    std::uint8_t scheme, ui::Context<W>& cx) {
  // The drop is copied in when the row is built, so a changed `session_drop` is seen only after a
  // repaint; the drag handlers notify for that reason.
  return [self = cx.weak_entity(), host = host_, scheme, drop = session_drop](
             ui::Element row, const protocol::Session& s) {
    if (drop && drop->target == s.launch_id)
      row = std::move(row).relative().child(
          drop_line(theme::palette(scheme), drop->after, drop_label(drop->pin_change), 4));
    // The folder and launch id are copied into the handlers, as the session reference need not
    // outlast the building of the row.
    return std::move(row)
        .template on_drag_move<panes::DraggedSession>(
            [self, host, folder = s.cwd, target = s.launch_id](
                const ui::DragMoveEvent& e, const panes::DraggedSession& d, ui::Window&) {
              self.update([&](W& w, ui::Context<W>& cx) {
                host->column(w).session_drag_move(w, folder, target, e, d.launch, cx);
              });
            })
        .template on_drop<panes::DraggedSession>(
            [self, host, target = s.launch_id](const panes::DraggedSession& d, ui::Window&) {
              self.update([&](W& w, ui::Context<W>& cx) {
                host->column(w).drop_session(w, d.launch, target, cx);
              });
            });
  };
}

template <class W>
void Column<W>::session_drag_move(W& w, const std::string& folder, const std::string& target,
                                  const ui::DragMoveEvent& e, const std::string& dragged,
                                  ui::Context<W>& cx) {
  // The palette and a menu cover the rows; so does the narrow window's
  // overlay closing under the pointer.
  const bool over = column_detail::inside(e.bounds, e.position) && !host_->covered(w);
  if (!over) {
    // Moves also reach rows the pointer is not over. Only the row that owns the drop line may
    // clear it, or its neighbours would wipe out the line just set.
    if (session_drop && session_drop->target == target) {
      session_drop.reset();
      cx.notify();
    }
    return;
  }
  auto next =
      session_drop_at(inputs(w), state, folder, dragged, target,
                      drop_after(e.position.y, e.bounds.y, e.bounds.height), status::now_ms());
  // The pointer moves far more often than the drop place changes, so an equal result stops here
  // without a repaint.
  if (next == session_drop) return;
  session_drop = std::move(next);
  cx.notify();
}

template <class W>
void Column<W>::drop_session(W& w, const std::string& dragged, const std::string& target,
                             ui::Context<W>& cx) {
  // The line is taken down whatever follows. The drop counts only if it names the same dragged run
  // and target as the last line shown, so what happens is what the user saw.
  auto drop = std::exchange(session_drop, std::nullopt);
  if (!drop) return;
  if (drop->dragged != dragged || drop->target != target) return;
  // The list may have changed since the line was drawn, so the target, its rows and the plan are
  // all looked up again; a target that is gone, or a plan that comes out empty, only repaints.
  const auto in = inputs(w);
  const auto it = std::ranges::find(in.sessions, target, &protocol::Session::launch_id);
  if (it == in.sessions.end()) return cx.notify();
  const auto folder = it->cwd;
  const auto now = status::now_ms();
  auto rows = group_rows(in, state, folder, now);
  auto plan = plan_session_reorder(rows.shown, rows.folded, dragged, target, drop->after);
  // The plan and the stamp are both read from `rows` before the edit, because the rows are
  // pointers to sessions and not copies of them.
  const auto stamp = manual_stamp(rows.shown, rows.folded, now);
  if (!plan) return cx.notify();
  host_->edit_sessions(w, [&](std::vector<protocol::Session>& sessions) {
    apply_session_plan(sessions, folder, *plan, stamp);
  });
  // The pointer is still in the list after a drop, so an order held for it would hide the new one.
  state.held_orders.clear();
  cx.notify();
  host_->send_sessions(w, {folder, plan->pinned, plan->unpinned}, cx);
}

template <class W>
void Column<W>::project_drag_move(W& w, const std::string& id, ui::Point at, ui::Bounds row,
                                  const std::string& dragged, ui::Context<W>& cx) {
  if (!column_detail::inside(row, at)) {
    if (project_drop && project_drop->target == id) {
      project_drop.reset();
      cx.notify();
    }
    return;
  }
  // Projects are ordered by id across the whole list. The plan is made here only to learn whether
  // dropping would change anything, and then thrown away; `drop_project` makes its own from the
  // list as it is by then.
  std::vector<std::string> ids;
  for (const auto& p : host_->inputs(w).workspaces) ids.push_back(p.id);
  const bool after = drop_after(at.y, row.y, row.height);
  std::optional<ProjectDrop> next;
  if (plan_workspace_reorder(ids, dragged, id, after)) next = ProjectDrop{dragged, id, after};
  if (next == project_drop) return;
  project_drop = std::move(next);
  cx.notify();
}

// Reorders the projects in the window at once and then sends the new order of ids. The checks are
// those of `drop_session`: the drop must match the last line shown and must still change
// something.
template <class W>
void Column<W>::drop_project(W& w, const std::string& dragged, const std::string& target,
                             ui::Context<W>& cx) {
  auto drop = std::exchange(project_drop, std::nullopt);
  if (!drop || drop->dragged != dragged || drop->target != target) return;
  const auto projects = host_->inputs(w).workspaces;
  std::vector<std::string> ids;
  for (const auto& p : projects) ids.push_back(p.id);
  auto plan = plan_workspace_reorder(ids, dragged, target, drop->after);
  if (!plan) return cx.notify();
  host_->set_projects(w, reordered_workspaces(projects, *plan));
  cx.notify();
  // The plan is moved away here, so this has to come after `reordered_workspaces` has read it.
  host_->send_projects(w, protocol::WorkspaceOrder{std::move(*plan)}, cx);
}

// Makes a handle the first time an id is asked for and returns the same one from then on. A new
// handle at each render would lose the keyboard focus on rows that are rebuilt.
template <class W>
ui::FocusHandle Column<W>::focus_of(std::map<std::string, ui::FocusHandle>& handles,
                                    const std::string& id, ui::App& app) {
  auto [it, added] = handles.try_emplace(id);
  if (added) it->second = app.focus_handle();
  return it->second;
}

// Starts from the host's actions and then sets the column's own, which replace the host's where
// both fill the same field. Several entries borrow `w`, `this` or the host's counts, so the result
// is meant for the frame being built, not for keeping.
template <class W>
FrameActions Column<W>::actions(W& w, ui::Window& window, const RowContext& row,
                                ui::Context<W>& cx) {
  auto self = cx.weak_entity();
  const auto* host = host_;
  auto actions = host->actions(w, window, row, cx);
  actions.unloaded = [host, &w](const std::string& folder) { return host->unloaded(w, folder); };
  actions.loading = [host, &w](const std::string& folder) { return host->loading(w, folder); };
  actions.project_focus = [this, app = &cx.app()](const std::string& folder) {
    return focus_of(project_focus_, folder, *app);
  };
  actions.line_focus = [this, app = &cx.app()](const std::string& id) {
    return focus_of(line_focus_, id, *app);
  };
  actions.engage = [self, host] {
    self.update([host](W& d, ui::Context<W>& cx) { host->column(d).set_engaged(d, true, cx); });
  };
  // Set only while a project is held over a place where dropping would change the order; without
  // it these fields keep the values they came with.
  if (project_drop) {
    actions.dragging_project = project_drop->dragged;
    actions.project_drop_target = project_drop->target;
    actions.project_drop_after = project_drop->after;
  }
  actions.project_drag_move = [self, host](const std::string& id, ui::Point at, ui::Bounds row,
                                           const std::string& dragged) {
    self.update([&](W& d, ui::Context<W>& cx) {
      host->column(d).project_drag_move(d, id, at, row, dragged, cx);
    });
  };
  actions.project_drop = [self, host](const std::string& dragged, const std::string& target) {
    self.update(
        [&](W& d, ui::Context<W>& cx) { host->column(d).drop_project(d, dragged, target, cx); });
  };
  // The one inner handle sets a width when side by side and a height otherwise. The choice is
  // fixed when the frame is built, so a press acts on the handle that was drawn.
  actions.projects_handle = [self, host, side = layout == Layout::SideBySide](
                                const ui::MouseDownEvent& e, ui::Window&) {
    self.update([&](W& d, ui::Context<W>& cx) {
      host->column(d).press_handle(
          d, side ? panes::PaneDragTarget::ProjectsColumn : panes::PaneDragTarget::ProjectsHeight,
          e, cx);
    });
  };
  const auto& keys = keymap::current(cx.app());
  actions.new_session_title = keymap::titled("新建会话", keys, "new-session");
  actions.add_project_title = keymap::titled("添加项目文件夹", keys, "add-workspace");
  // The title names the layout the button leads to, not the current one.
  actions.layout_title =
      keymap::titled(layout == Layout::SideBySide ? "切换为上下双区" : "切换为左右双栏", keys,
                     "toggle-sidebar-layout");
  actions.quick_access_hint = keymap::hint(keys, "quick-access");
  actions.counts = &host->counts(w);
  actions.session_scroll = &session_scroll;
  actions.session_list = session_lines;
  actions.projects_list = project_lines;
  actions.purpose_for = host->purpose_for(w);
  actions.projects_scroll = &projects_scroll;
  actions.width = shown_width();
  return actions;
}

// Makes the view that draws the sidebar apart from the root. Its draw callback starts from an
// empty div, so there is still an element to return if the update does not run. The board flag is
// shared with `render`, which writes it, while the callback here reads it.
template <class W>
void Column<W>::create_view(ui::Context<W>& cx) {
  uncached = column_detail::uncached_asked();
  auto draw = [self = cx.weak_entity(), host = host_](ui::Window& window) {
    ui::Element e = ui::div();
    self.update([&](W& d, ui::Context<W>& cx) { e = host->column(d).element(d, window, cx); });
    return e;
  };
  // The root's notifications reach the sidebar through what it draws from
  // (`render`); only the board in its place hears them.
  auto quiet_now = [taker = quiet.taker(), board = board_drawn] { return taker() || !*board; };
  view = SidebarView::create(cx.app(), cx.entity(), std::move(draw), std::move(quiet_now),
                             sidebar_refresh_period);
}

template <class W>
void Column<W>::prepare(W& w, ui::Window& window, ui::Context<W>& cx) {
  // Held orders mean something only while the pointer keeps the list still; once it does not, they
  // are dropped before the rows are built.
  if (!state.engaged) state.held_orders.clear();
  frame = resolve(w, window);
  if (!state.engaged) return;
  // Set up again in each frame that is still engaged. Leaving the list has to be noticed from the
  // window, as the list itself gets no moves from outside its bounds.
  window.on_window_mouse_move([self = cx.weak_entity(), host = host_](const ui::MouseMoveEvent& e,
                                                                      ui::Window& win) {
    auto list = win.find("sidebar-list");
    if (list && list->bounds.contains(e.position)) return;
    // A drag keeps the order still until it ends.
    if (win.is_dragging()) return;
    self.update([host](W& d, ui::Context<W>& cx) { host->column(d).set_engaged(d, false, cx); });
  });
}

template <class W>
Placement Column<W>::placement(W& w, ui::Window& window) {
  // Forgets the overlay as soon as the window is wide enough. Otherwise one opened while narrow
  // would come back by itself the next time the window shrinks.
  if (window.size().width >= narrow_window_width) narrow = false;
  // Wide terminal mode hides the sidebar in either placement.
  return place_sidebar(window.size().width, sidebar_visible(state) && !host_->terminal_wide(w),
                       narrow);
}

// The mark goes first, so that it is already there when the notification is looked at by the
// `quiet_now` check set up in `create_view`.
template <class W>
void Column<W>::notify_quietly(ui::Context<W>& cx) {
  quiet.mark();
  cx.notify();
}

// The pane area draws again only while one of its panes shows a working
// run; otherwise the turn repaints the sidebar (its rows, project dots or
// the board's cards) and the window's bars, leaving the panes as they are.
template <class W>
void Column<W>::turn_working_dots(W& w, ui::Context<W>& cx) {
  // The summary answers cheaply whether any session is working, so an idle window stops here
  // without searching.
  if (!list_summary(w).working) return;
  const auto in = host_->inputs(w);
  auto shown = host_->in_panes(w, cx);
  // A lone pane is the selected run's.
  if (in.selected_launch) shown.push_back(*in.selected_launch);
  // A launch with no session in the list counts as not working. The tone comes from
  // `display::signal`, so a session is judged by the state it shows.
  const bool in_panes = std::ranges::any_of(shown, [&](const std::string& launch) {
    const auto s = std::ranges::find(in.sessions, launch, &protocol::Session::launch_id);
    return s != in.sessions.end() && display::signal(*s, in.synced).tone == protocol::Tone::Working;
  });
  if (in_panes)
    cx.notify();
  else
    host_->notify_past_panes(w, cx);
}

// Creates the view on first use, since that needs a context. Afterwards it gathers what the
// sidebar draws from and hands the resulting count to the cached view; anything `element` reads
// that `drawn_inputs` leaves out can therefore stay stale on screen.
template <class W>
ui::Element Column<W>::render(W& w, ui::Window& window, ui::Context<W>& cx) {
  if (!view) create_view(cx);
  if (uncached) return element(w, window, cx);
  drawn.take(drawn_inputs(w, window, cx));
  *board_drawn = host_->board_open(w);
  return ui::cached_view(*view, drawn.count());
}

template <class W>
ui::Element Column<W>::element(W& w, ui::Window& window, ui::Context<W>& cx) {
  const auto scheme = column_detail::shown_scheme(cx.app());
  // The board takes the sidebar's whole place, so none of the row work below is done for it.
  if (host_->board_open(w)) return host_->board(w, window, scheme, cx);
  const auto& c = theme::palette(scheme);
  auto in = inputs(w);
  auto row = host_->row(w, cx);
  row.draggable = session_drag_source(scheme, {row.launchers.begin(), row.launchers.end()});
  row.drop_target = drop_target(scheme, cx);
  // Puts a row's drop line into words, so that it can be compared as text. The target of a drop
  // below it with no pin change gives "after "; the other rows give an empty string.
  row.drop_inputs = [drop = session_drop](const protocol::Session& s) {
    if (!drop || drop->target != s.launch_id) return std::string();
    return std::string(drop->after ? "after " : "before ") +
           drop_label(drop->pin_change).value_or(std::string());
  };
  row.in_panes = host_->in_panes(w, cx);
  if (const auto* dragged = window.active_drag<panes::DraggedSession>())
    row.dragging = dragged->launch;
  row.scheme = scheme;
  row.now_ms = status::now_ms();
  row.synced = in.synced;
  row.selected_launch = in.selected_launch;
  row.numbered = numbered_rows(w);
  auto actions = this->actions(w, window, row, cx);
  actions.project_facts = &project_facts;
  actions.catalogue = catalogue_digest(in.workspaces, in.worktrees, host_->counts(w));
  // Lent by the host instead of copied, so `in` has to be used up within this call, as
  // `sidebar_frame` does.
  in.by_folder = &host_->folder_index(w);
  // Folders dragged in from outside become projects.
  return sidebar_frame(in, state, row, actions, frame)
      .drag_over(
          [tint = theme::tint(c.accent, 0x18)](ui::Style& s) { s.background = ui::rgba(tint); })
      .on_drop_files([self = cx.weak_entity(), host = host_](const std::vector<std::string>& paths,
                                                             ui::Window&) {
        self.update([&](W& d, ui::Context<W>& cx) { host->drop_paths(d, paths, cx); });
      });
}

}  // namespace tarv::app::sidebar

#include "sidebar/drawn_inputs_impl.hpp"
