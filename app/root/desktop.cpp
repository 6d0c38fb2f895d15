#include "root/desktop.hpp"

#include <algorithm>
#include <cstdio>

#include "icons/icons.hpp"
#include "keymap/key_map.hpp"
#include "window/success_notice.hpp"

namespace tarv::app {

namespace {

float clamp_width(std::optional<float> v, float fallback, float lo, float hi) {
  return std::clamp(v.value_or(fallback), lo, hi);
}

}  // namespace

Desktop::Desktop(ui::App& app, options::Options options) : app_(app), options_(std::move(options)) {
  restored_ = options_.view.state;
  selection_ = selection::SelectedRun(restored_.launch_id);
  {
    std::map<std::string, std::string> last;
    for (const auto& [folder, session] : restored_.last_session_by_project)
      last.emplace(folder, session);
    selection_.restore_last(std::move(last));
    panes::RightPanels panels;
    for (const auto& [slot, panel] : restored_.right_panels)
      panels.set(slot, static_cast<panes::RightPanel>(panel));
    right_panel_.update([&](files::RightPanelView& r, auto&) { r.restore(std::move(panels)); });
  }
  column_.restore(restored_);
  start_on_empty_ = options_.launch_requested && !options_.navigate;
  if (options_.navigate) selection_.navigate(protocol::Navigation{"", *options_.navigate});
  focus_handle_ = app.focus_handle();
  // Sizes the full sidebar applies; clamped here so they are kept sane in
  // the saved state whatever the file held.
  restored_.sidebar_projects_width = clamp_width(restored_.sidebar_projects_width, 160, 128, 240);
  restored_.sidebar_thread_width = clamp_width(restored_.sidebar_thread_width, 228, 200, 360);
  restored_.sidebar_projects_height =
      std::max(restored_.sidebar_projects_height.value_or(240.f), 116.f);
  if (!restored_.wall) restored_.wall_open = false;
  // The layouts come from the same file's bytes; a layout that does not
  // read (a damaged or hand-edited file) is refused whole with its
  // position, and the window shows the selected run alone.
  if (!options_.view.bytes.empty()) {
    auto saved = panes::read_saved_boards(options_.view.bytes);
    if (saved.error)
      std::fprintf(stderr, "tarv: pane layout not restored: %s\n", saved.error->text().c_str());
    panes_.boards = std::move(saved.boards);
  }
}

Desktop::~Desktop() {
  // Teardown: stop listening first, then every waiting task, then the
  // client. The service, its holders and the sessions keep running.
  connection_.quiet();
  mutations_.task().reset();
  tasks_.clear();
  connection_.stop();
  // A placement still waiting out its delay is written now: closing the
  // window right after moving it keeps where it was.
  placement_.write_pending(files_, options_.data_dir);
}

ui::Entity<Desktop> Desktop::create(ui::App& app, options::Options options) {
  // Views name their icons by asset path; the drawings live in the icons
  // module. Launchers' marks are drawn from their own bytes.
  app.set_asset_source(
      [none = icons::Marks{}](std::string_view path) { return icons::load(none, path); });
  return app.new_entity<Desktop>(
      [&](ui::Context<Desktop>&) { return Desktop(app, std::move(options)); });
}

void Desktop::start(ui::Window& window, ui::Context<Desktop>& cx) {
  focus_handle_.focus(window);
  auto self = cx.weak_entity();
  window.on_close_request([self](ui::Window& w) {
    bool close = true;  // an entity that is gone holds nothing back
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) { close = d.should_close(w, cx); });
    return close;
  });
  window.on_activation_change([self](ui::Window&, bool active) {
    self.update([active](Desktop& d, ui::Context<Desktop>& cx) {
      // Keys let go in another window never reach this one: the jump
      // numbers go as if every modifier were released.
      if (!active) return d.column_.jump_modifiers(d, {}, cx);
      d.on_window_activated(cx);
    });
  });
  placement_.restore(options_.place);
  right_panel_events_ = cx.subscribe<files::PanelsChanged>(
      right_panel_, [](Desktop& d, ui::Entity<files::RightPanelView>&, const files::PanelsChanged&,
                       ui::Context<Desktop>&) { d.save_view(); });
  window.on_bounds_change([self](ui::Window& w) {
    self.update([&](Desktop& d, ui::Context<Desktop>&) { d.note_placement(w); });
  });
  // The sidebar's layout mode: kept in the view state and marked in the menu.
  keymap::set_sidebar_layout(app_,
                             static_cast<keymap::SidebarLayout>(restored_.sidebar_layout_mode));
  readiness_.watch<Desktop>(
      cx, [](Desktop& d) -> readiness::ReadinessWatch& { return d.readiness_; },
      [](Desktop& d, ui::Context<Desktop>& cx) {
        // Another set of agents may mean other launchers: ask the catalogue again.
        if (auto ready = d.connection_.ready(); ready && d.connection_.current(*ready))
          d.catalogue_.reload(catalogue_host(), d, cx);
      });
  appearance_.watch<Desktop>(cx, options_.data_dir,
                             [](Desktop& d, ui::Appearance appearance, ui::Context<Desktop>& cx) {
                               d.sync_appearance(appearance, cx);
                             });
  sync::ConnectionFlow::connect(connection_host(), *this, cx);
  // From now on a later start for a session hands it to this window.
  inbox_.open(inbox_host(), options_.data_dir, cx);
}

// ---- selection -------------------------------------------------------

const protocol::Session* Desktop::selected_session() const {
  return selection_.session(connection_.data().sessions);
}

void Desktop::note_prompt(const std::string& launch, std::string_view text) {
  turns_.prompt(launch, text, app_.clock().now_ms());
}

void Desktop::revisit(bool forward, ui::Context<Desktop>& cx) {
  auto target = selection_.step(forward, connection_.data().sessions);
  if (!target) return;
  selection_.stepping(true);
  selecting(cx).launch(*target);
  selection_.stepping(false);
  if (selection_.record() && selection_.launch() == target)
    column_.unfold_group(selection_.record()->cwd);
}

void Desktop::save_view() {
  options::ViewState state = restored_;
  state.cwd = options_.cwd.string();
  state.launch_id = selection_.launch();
  column_.save(state);
  state.right_panels = {};
  for (const auto& [slot, panel] : right_panel_.read().remembered())
    state.right_panels.set(slot, static_cast<options::RightPanel>(panel));
  state.last_session_by_project = {};
  for (const auto& [folder, session] : selection_.last_sessions())
    state.last_session_by_project.set(folder, session);
  const auto& boards = panes_.boards;
  state.layouts.clear();
  for (const auto& [folder, layout] : boards.layouts)
    state.layouts.set(folder, json::to_value(layout));
  state.wall = boards.wall ? std::optional(json::to_value(*boards.wall)) : std::nullopt;
  state.wall_open = boards.wall_open;
  state.wall_return = boards.saved_wall_return();
  files_.write("view", [dir = options_.data_dir, state = std::move(state)] {
    if (auto r = options::write_view_state_file(dir, state);
        !r && r.error() != "path contains invalid UTF-8 characters")
      std::fprintf(stderr, "tarv: cannot save desktop selection: %s\n", r.error().c_str());
  });
}

ui::Window* Desktop::shown_window() const {
  for (auto* w : app_.windows())
    if (w == drawn_in_) return w;
  return nullptr;
}

void Desktop::set_notice(status::NoticeTone tone, std::string text) {
  status_tone_ = std::pair{text, tone};
  status_ = std::move(text);
}

void Desktop::say_set_aside() {
  if (auto text = set_aside_notice_.take(status_, window::reads_as_success(status_, status_tone_)))
    set_notice(status::NoticeTone::Warning, std::move(*text));
}

// ---- commands --------------------------------------------------------

bool Desktop::action_ready(ui::Context<Desktop>& cx) {
  if (auto refused = pipeline_.refusal(connection_.state(), connection_.data().synced)) {
    status_ = std::string(*refused);
    cx.notify();
    return false;
  }
  return true;
}

}  // namespace tarv::app
