/*
 * Draws the right side panel, which shows either a project's files or its changes, with a
 * draggable edge and a width held in state_. Setters such as set_place and set_base store what to
 * show and ask for a redraw; render then hands those values to the child views. File views are
 * kept in views_ by context key, so returning to a context finds its view again, and they share
 * one DocumentStore that holds their documents. Until connection_ready has supplied a client, and
 * with it the store, render yields only a hidden element. Child events come back through
 * changes_event and files_event, which act here or pass them to the window through callbacks.
 */
#include "files/right_panel_view.hpp"

#include <algorithm>
#include <filesystem>

#include "widgets/framed.hpp"
#include "widgets/splitters.hpp"

namespace tarv::app::files {

namespace {
// The edge between the panes and the right panel is the window's widest
// handle: the panel is the one size dragged across most of the window.
constexpr float kHandleWidth = 8;
}  // namespace

ui::Entity<RightPanelView> RightPanelView::create(ui::App& app) {
  return app.new_entity<RightPanelView>([](Cx&) { return RightPanelView(); });
}

// Runs for the first connection and again for later ones. The store is created once and kept, so
// on a later call the store is resynced first and then each file view that shares it.
void RightPanelView::connection_ready(std::shared_ptr<client::CoreClient> client, Cx& cx) {
  client_ = std::move(client);
  if (!store_) {
    store_ = DocumentStore::create(cx.app(), client_);
  } else {
    store_->update([](DocumentStore& s, DocumentStore::Cx& scx) { s.resync(scx); });
    for (auto& [root, view] : views_)
      view.update([](FilesView& v, FilesView::Cx& vcx) { v.resync(vcx); });
  }
  cx.notify();
}

void RightPanelView::set_place(std::optional<std::string> slot, std::optional<std::string> project,
                               std::optional<changes::TurnRef> turn, std::string context, Cx& cx) {
  // Two absent turns count as equal, and two present ones are compared by turn and title. One
  // present and one absent is a change.
  const bool same_turn = (!turn && !turn_) || (turn && turn_ && turn->turn == turn_->turn &&
                                               turn->title == turn_->title);
  // Leaving early when nothing differs avoids a redraw for a repeated call. The moves below must
  // come after this comparison, since they empty the arguments.
  if (slot == slot_ && project == project_ && same_turn && context == context_) return;
  slot_ = std::move(slot);
  project_ = std::move(project);
  turn_ = std::move(turn);
  context_ = std::move(context);
  cx.notify();
}

void RightPanelView::set_base(std::optional<std::string> base, Cx& cx) {
  if (base == base_) return;
  base_ = std::move(base);
  cx.notify();
}

void RightPanelView::nudge(Cx& cx) {
  (void)cx;
  if (changes_)
    changes_->update([](changes::ChangesView& v, changes::ChangesView::Cx& vcx) { v.nudge(vcx); });
}

// The changes panel follows the current folder and session on every
// render, refreshes while shown, and marks the files tree.
void RightPanelView::sync_changes(bool visible, bool active, Cx& cx) {
  // The changes view is created as soon as a project and client exist, even while the panel is
  // hidden or shows files, because the marks in the files tree come from it.
  if (!project_ || !client_) return;
  if (!changes_) {
    changes_ = changes::ChangesView::create(cx.app(), client_, *project_);
    // The subscription is kept in a member beside the view, so the handler stays connected beyond
    // this call.
    changes_events_ = cx.subscribe<changes::ChangesEvent>(
        *changes_, [](RightPanelView& r, ui::Entity<changes::ChangesView>&,
                      const changes::ChangesEvent& e, Cx& cx) { r.changes_event(e, cx); });
  }
  std::map<std::string, std::uint8_t> marks;
  // These values are pushed on each render, so a changed client, project, turn or base reaches the
  // view without a separate notification path. The statuses are read last, after the view has been
  // given its current folder.
  changes_->update([&](changes::ChangesView& v, changes::ChangesView::Cx& vcx) {
    v.set_client(client_);
    v.set_cwd(*project_, vcx);
    v.set_turn(turn_, vcx);
    v.set_base(base_, vcx);
    v.set_state(visible, active, vcx);
    for (const auto& [path, kind] : v.file_statuses())
      marks.emplace(path, static_cast<std::uint8_t>(kind));
  });
  // Several contexts can share one folder, so each view whose key maps to this project gets the
  // marks, not just the one on screen. Views of other projects keep the marks they had.
  for (auto& [key, view] : views_)
    if (context_folder(key) == *project_)
      view.update([&](FilesView& f, FilesView::Cx& fcx) { f.set_git_statuses(marks, fcx); });
}

void RightPanelView::changes_event(const changes::ChangesEvent& e, Cx& cx) {
  if (std::holds_alternative<changes::Close>(e)) return close(cx);
  if (const auto* open = std::get_if<changes::OpenFile>(&e))
    return open_path(open->path, open->line, false, cx);
  // A selection menu is forwarded only when a review_notes callback is set. The folder is taken
  // from the changes view itself, so the note is tied to the folder the text was selected in.
  if (const auto* menu = std::get_if<changes::SelectionMenu>(&e); menu && review_notes && changes_)
    review_notes(changes_->read().cwd(), menu->text, {menu->x, menu->y});
  cx.notify();
}

void RightPanelView::notes_delivered(const std::string& material, Cx& cx) {
  if (changes_)
    changes_->update([&](changes::ChangesView& v, changes::ChangesView::Cx& vcx) {
      v.delivered(material, vcx);
    });
  cx.notify();
}

// Looks up the panel chosen for the current slot. Empty means that no slot is set or that the slot
// has no open panel; callers treat both as closed.
std::optional<panes::RightPanel> RightPanelView::current() const {
  if (!slot_) return std::nullopt;
  const auto* panel = state_.right_panels.find(*slot_);
  return panel ? std::optional(*panel) : std::nullopt;
}

// toggle, show and close all end here. PanelsChanged is emitted only when set_right_panel reports
// a change worth saving, while the redraw is requested in either case.
void RightPanelView::set_panel(std::optional<panes::RightPanel> panel, Cx& cx) {
  if (panes::set_right_panel(state_, slot_, panel).save_view) cx.emit(PanelsChanged{});
  cx.notify();
}

void RightPanelView::toggle(panes::RightPanel panel, Cx& cx) {
  // Asking for the panel already shown closes it; asking for the other one switches straight to
  // it.
  set_panel(current() == panel ? std::nullopt : std::optional(panel), cx);
}

void RightPanelView::show(panes::RightPanel panel, Cx& cx) { set_panel(panel, cx); }

void RightPanelView::close(Cx& cx) { set_panel(std::nullopt, cx); }

void RightPanelView::forget_project(const std::string& folder, Cx& cx) {
  if (!panes::forget_project_panels(state_.right_panels, folder)) return;
  cx.emit(PanelsChanged{});
  cx.notify();
}

// Opens a file or reveals a directory, switching the panel to Files if needed. Paths may be
// relative to the project or absolute inside it, and without a project or store the call does
// nothing.
void RightPanelView::open_path(const std::string& path, std::optional<std::uint32_t> line,
                               bool is_dir, Cx& cx) {
  if (!project_ || !store_) return;
  std::string rel = path;
  const std::string prefix = *project_ + "/";
  if (rel.starts_with(prefix)) rel.erase(0, prefix.size());
  if (rel.starts_with('/')) return;  // outside the project: not the panel's to open
  if (current() != panes::RightPanel::Files &&
      panes::set_right_panel(state_, slot_, panes::RightPanel::Files).save_view)
    cx.emit(PanelsChanged{});
  auto view = current_files_view(cx);
  // No view can be had when the budget is full. The panel has already switched to Files by then,
  // so the redraw is still needed.
  if (!view) return cx.notify();
  view->update([&](FilesView& v, FilesView::Cx& vcx) {
    v.set_active(true, vcx);
    if (is_dir)
      v.reveal_directory(rel, vcx);
    else
      v.open_path_at(rel, line, vcx);
  });
  cx.notify();
}

documents::UnsavedWork RightPanelView::unsaved_work() const {
  if (!store_) return {};
  return store_->read().unsaved_work();
}

// Finds a view by project folder rather than by context key. The current context wins when it
// belongs to that folder; otherwise the first view found for the folder is returned.
std::optional<ui::Entity<FilesView>> RightPanelView::files_view(const std::string& root) const {
  if (context_folder(context_) == root)
    if (auto view = files_view_at(context_)) return view;
  for (const auto& [key, view] : views_)
    if (context_folder(key) == root) return view;
  return std::nullopt;
}

std::optional<ui::Entity<FilesView>> RightPanelView::files_view_at(const std::string& key) const {
  auto it = views_.find(key);
  if (it == views_.end()) return std::nullopt;
  return it->second;
}

// Tells whether keyboard focus sits in a file view or editor that is not being shown. While the
// Files panel is open and the current context has a view, the answer is false without asking about
// focus.
bool RightPanelView::focus_out_of_sight(ui::Window& w) const {
  if (current() == panes::RightPanel::Files && views_.contains(context_)) return false;
  if (store_ && store_->read().editor_focused(w)) return true;
  return std::ranges::any_of(views_,
                             [&](const auto& entry) { return entry.second.read().owns_focus(w); });
}

// A view is busy while the store holds unsaved or still saving documents under its owner id.
// current_files_view feeds this into the eviction choice.
bool RightPanelView::view_busy(const ui::Entity<FilesView>& view) const {
  if (!store_) return false;
  const auto& owner = view.read().owner_id();
  const auto& store = store_->read();
  return store.owner_dirty(owner) || store.owner_saving(owner);
}

// Returns the view for the current context, creating it on first use and evicting another if the
// budget asks for it. With tell set, a full budget is also reported through to_status; render
// passes false because it draws the same text in the panel and would otherwise report it on each
// redraw.
std::optional<ui::Entity<FilesView>> RightPanelView::current_files_view(Cx& cx, bool tell) {
  if (!client_ || !project_ || context_.empty()) return std::nullopt;
  if (auto view = files_view_at(context_)) return view;
  // Each open view is listed with its busy flag. The choice then has three outcomes: full, so no
  // view is made; a key, so that view goes first; or neither, so there is room.
  std::map<std::string, bool> busy;
  for (const auto& [key, view] : views_) busy.emplace(key, view_busy(view));
  const auto eviction = choose_eviction(busy);
  if (eviction.full) {
    if (tell && to_status) to_status(budget_text);
    return std::nullopt;
  }
  if (!store_) return std::nullopt;
  if (eviction.key) {
    // Only a view without unsaved or saving drafts goes: its clean tabs
    // are let go of with it, and it stops listing and watching.
    auto gone = views_.at(*eviction.key);
    // The view is deactivated and its documents released before its map entries go, because both
    // steps need the handle and its owner id. The handle is copied out of the map so that it
    // remains usable through them.
    gone.update([](FilesView& v, FilesView::Cx& vcx) { v.set_active(false, vcx); });
    const auto owner = gone.read().owner_id();
    store_->update([&](DocumentStore& s, DocumentStore::Cx& scx) { s.release_owner(owner, scx); });
    view_events_.erase(*eviction.key);
    views_.erase(*eviction.key);
  }
  // The key is copied and captured by value. context_ may have moved on when an event arrives, and
  // the event must still be reported for the folder of the view that sent it.
  const auto key = context_;
  auto view = FilesView::create(cx.app(), client_, *store_, *project_, files_settings_);
  view_events_.insert_or_assign(
      key, cx.subscribe<FilesEvent>(
               view, [key](RightPanelView& r, ui::Entity<FilesView>&, const FilesEvent& e, Cx& cx) {
                 r.files_event(context_folder(key), e, cx);
               }));
  views_.emplace(key, view);
  return view;
}

void RightPanelView::files_event(const std::string& root, const FilesEvent& e, Cx& cx) {
  if (std::holds_alternative<ClosePanel>(e)) return close(cx);
  if (std::holds_alternative<ToggleFullWidth>(e)) {
    // The flag is flipped before the window is told, so a handler that looks at this panel already
    // finds the new width mode.
    set_files_widened(!state_.files_widened, cx);
    // The window places the panes and ends the wide terminal mode.
    if (to_window) to_window(root, e);
    return;
  }
  if (to_window) to_window(root, e);
}

void RightPanelView::narrow_files(Cx& cx) {
  if (state_.files_widened) set_files_widened(false, cx);
}

void RightPanelView::set_files_widened(bool on, Cx& cx) {
  state_.files_widened = on;
  // The mode is shared by all the file views, so hidden ones are updated too and agree with it
  // when they are shown again. A view created later is not covered by this loop.
  for (auto& [r, view] : views_)
    view.update([&](FilesView& v, FilesView::Cx& vcx) {
      v.set_full_width(on);
      vcx.notify();
    });
  cx.notify();
}

void RightPanelView::apply_settings(const protocol::Settings& settings, Cx& cx) {
  files_settings_ = {settings.files_tree_width, settings.files_sort};
  // During a drag the stored width is left alone, so settings arriving midway do not pull the size
  // from under the pointer.
  if (!state_.drag) state_.sizes.files_width = settings.files_width;
  for (auto& [root, view] : views_)
    view.update([&](FilesView& v, FilesView::Cx& vcx) { v.apply_settings(files_settings_, vcx); });
  cx.notify();
}

// Sends changed sizes to the window as one preferences patch. Effects without preferences send
// nothing, so ending a drag that changed nothing stays quiet.
void RightPanelView::send_sizes(const panes::PanelEffects& effects) {
  if (effects.preferences.empty() || !to_window) return;
  json::Object patch;
  for (const auto& [key, value] : effects.preferences)
    patch.set(key, json::Value(static_cast<double>(value)));
  to_window(project_.value_or(""), FilesEvent(PreferencesChanged{json::Value(std::move(patch))}));
}

// Width in pixels for the panel when it is not widened. It relies on window_width_, which render
// refreshes before calling this.
float RightPanelView::width() const {
  panes::PanelContext ctx;
  ctx.window_width = window_width_;
  ctx.right_panel_current = true;
  const float limit = panes::files_max(ctx, state_.sizes, state_.drag);
  // While dragging, the live width is only capped at the limit, and a collapsed drag gives 0; the
  // 320 minimum applies once the drag is over.
  if (state_.drag && state_.drag->target == panes::PaneDragTarget::RightPanel)
    return state_.drag->collapsed ? 0.0f : std::min(state_.drag->width, limit);
  // The upper bound is raised to at least 320 because std::clamp needs its low bound not to exceed
  // its high one. A stored 900 with a limit of 700 gives 700; with a limit of 250 it gives 320.
  return std::clamp(state_.sizes.files_width, 320.0f, std::max(320.0f, limit));
}

ui::Element RightPanelView::render(ui::Window& w, Cx& cx) {
  const auto panel = current();
  window_width_ = w.size().width;
  // Runs before the early return below, so the changes view also learns when it is no longer
  // visible.
  sync_changes(panel == panes::RightPanel::Changes, w.is_active(), cx);
  if (!panel || !store_ || !project_) {
    for (auto& [root, view] : views_)
      view.update([](FilesView& v, FilesView::Cx& vcx) { v.set_active(false, vcx); });
    return ui::div().id("right-panel-none").hidden();
  }
  const auto& p = theme::palette(cx.app());
  auto self = cx.weak_entity();
  // The handlers are attached to the whole window, and only during a drag, so the drag goes on
  // when the pointer leaves the narrow handle.
  if (state_.drag) {
    w.on_window_mouse_move([self](const ui::MouseMoveEvent& e, ui::Window& w) {
      self.update([&](RightPanelView& r, Cx& cx) {
        // The drag may have ended since these handlers were registered, so it is checked again
        // before being dereferenced.
        if (!r.state_.drag) return;
        // A move with no button held means the release was not seen here, for example because it
        // happened outside the window. The drag is finished at this point instead of sticking to
        // the pointer.
        if (!e.pressed_button) {
          r.send_sizes(panes::finish_pane_drag(r.state_, r.slot_));
        } else {
          panes::PanelContext ctx;
          ctx.window_width = w.size().width;
          ctx.right_panel_current = true;
          panes::drag_pane_size(*r.state_.drag, e.position.x, e.position.y, w.size().width,
                                w.size().height, r.state_.sizes.projects_width,
                                panes::files_max(ctx, r.state_.sizes, r.state_.drag));
        }
        cx.notify();
      });
    });
    w.on_window_mouse_up([self](const ui::MouseUpEvent&, ui::Window&) {
      self.update([](RightPanelView& r, Cx& cx) {
        r.send_sizes(panes::finish_pane_drag(r.state_, r.slot_));
        cx.notify();
      });
    });
  }
  // Each panel names its own handle: a test or a screen reader tells
  // which panel's edge it holds.
  // The hit area reaches over the panel's edge: the panel draws it last,
  // above its own rows, so the whole hit area takes the press.
  auto splitter = ui::pane_splitter_parts(
      p, panel == panes::RightPanel::Files ? "files-handle" : "changes-handle", true,
      state_.drag.has_value(),
      [self](const ui::MouseDownEvent& e, ui::Window&) {
        self.update([&](RightPanelView& r, Cx& cx) {
          // A double click resets the width and reports it at once. A single press only starts a
          // drag from the stored width; sizes are sent when it finishes.
          if (e.click_count >= 2) {
            r.send_sizes(panes::reset_pane(r.state_, panes::PaneDragTarget::RightPanel));
          } else {
            r.state_.drag = panes::start_pane_drag(r.state_.drag, panes::PaneDragTarget::RightPanel,
                                                   r.state_.sizes.files_width);
          }
          cx.notify();
        });
      },
      kHandleWidth);
  ui::Element body = ui::div();
  // Every view except the one about to be shown is deactivated first, so at most one file view is
  // left active after a render, and none while changes are shown.
  for (auto& [key, view] : views_)
    if (key != context_ || panel != panes::RightPanel::Files)
      view.update([](FilesView& v, FilesView::Cx& vcx) { v.set_active(false, vcx); });
  if (panel == panes::RightPanel::Files) {
    if (auto view = current_files_view(cx, false)) {
      view->update([](FilesView& v, FilesView::Cx& vcx) { v.set_active(true, vcx); });
      body = ui::view(*view, w);
    } else {
      body = ui::div()
                 .id("files-budget")
                 .p(ui::px(16))
                 .text_size(ui::px(12))
                 .text_color(ui::rgb(p.text_muted))
                 .child(ui::text(budget_text));
    }
  } else if (changes_) {
    body = ui::view(*changes_, w);
  }
  auto box =
      ui::div()
          .id(panel == panes::RightPanel::Files ? "files-right-panel" : "changes-right-panel")
          .relative()
          .h_full()
          .flex_shrink_0();
  // Widened, the files read as a page: in the same card a pane sits in.
  box = state_.files_widened && panel == panes::RightPanel::Files
            ? std::move(box).flex_1().min_w(ui::px(0)).mr(ui::px(8)).child(
                  theme::framed_with_bg(std::move(body), p.panel_fill, p.border,
                                        static_cast<std::uint8_t>(theme::active_scheme(cx.app()))))
            : std::move(box).w(ui::px(width())).bg(ui::rgb(p.panel_fill)).child(std::move(body));
  return ui::div()
      .id("right-panel")
      .h_full()
      .flex_row()
      .flex_shrink_0()
      .child(std::move(splitter.track))
      .child(std::move(box).child(std::move(splitter.hit_area)));
}

}  // namespace tarv::app::files
