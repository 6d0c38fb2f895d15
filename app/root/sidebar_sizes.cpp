// The sidebar's sizes on the window: its width follows the service's
// "sidebar_width" preference and the drag of its edge (live while the
// button is held, sent to the service when it is let go, the default on a
// double click); the layout toggle and the reset of every sidebar size.
#include <algorithm>
#include <utility>

#include "panes/side_panels.hpp"
#include "root/desktop.hpp"
#include "shell/background.hpp"
#include "shell/theme.hpp"
#include "sidebar/navigation.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/json/json.hpp"
#include "widgets/splitters.hpp"

namespace tarv::app {

namespace {

// Keeps the sidebar's sizes in step between the pointer, the window's state and the service. A
// press on a handle puts a PaneDrag in column_.drag, pointer moves rewrite its width, and
// finish_sidebar_drag takes it out and stores it: the overall width goes through
// send_sidebar_width, the projects and thread sizes into restored_ with save_view. resolve_sidebar
// turns the sizes into the frame to draw and leaves the layout in column_.layout. sidebar_edge
// reads that layout to choose what the outer edge sizes, so resolve_sidebar must run first for the
// edge to match the frame.
constexpr float default_sidebar_width = 256;

}  // namespace

float Desktop::sidebar_width() const {
  return panes::sidebar_width({.sidebar_width = column_.width}, column_.drag);
}

// The width is stored before the connection is looked at, so the window keeps it even when nothing
// can be sent; while the client is not Ready the write is skipped, not queued. During a write only
// the last width waits: with 300 on its way, 320 and then 340 leave just 340 to send.
void Desktop::send_sidebar_width(float width, ui::Context<Desktop>& cx) {
  column_.width = width;
  if (!connection_.client() ||
      connection_.client()->connection_state() != client::ConnectionState::Ready)
    return;
  // One write at a time, the latest width last: two writes on their own
  // threads could land in either order and keep the older width.
  if (column_.width_sending) {
    column_.width_pending = width;
    return;
  }
  json::Object patch;
  patch.set("sidebar_width", json::Value(static_cast<double>(width)));
  protocol::SettingsPatch params{json::Value(std::move(patch))};
  // The work gets its own handle to the client and its own params, so it never reads the window's
  // state from another thread. It hands back the error message, or an empty string for success.
  auto rx = runtime::background(cx.executor(),
                                [client = connection_.client(), params = std::move(params)] {
                                  auto reply = client->call<client::SettingsUpdate>(params);
                                  return reply ? std::string() : reply.error().message();
                                });
  if (!rx) return;
  // Set only once the work has started: if it were set before a failed start, no reply would come
  // to clear it and later widths would wait forever.
  column_.width_sending = true;
  tasks_.push_on(
      cx.executor(),
      cx.spawn([rx = std::move(*rx)](ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
        auto failure = co_await rx.recv();
        self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
          d.column_.width_sending = false;
          // The width stays as dragged for this window either way; only the
          // next start would miss it.
          if (failure && !failure->empty()) {
            d.status_ = "没能保存侧栏宽度：" + *failure;
            cx.notify();
          }
          // width_sending must be false by now, or this call would park the width again with no
          // reply left to release it. The exchange empties the slot, so one width is not sent
          // twice. A failed write gets here too.
          if (auto next = std::exchange(d.column_.width_pending, std::nullopt))
            d.send_sidebar_width(*next, cx);
        });
      }));
}

sidebar::Frame Desktop::resolve_sidebar(ui::Window& window) {
  panes::PanelContext ctx;
  ctx.window_width = window.size().width;
  ctx.activity_shown = activity_.board().open;
  ctx.settings_shown = settings_scene_.shown();
  ctx.project_groups = sidebar::group_count_up_to(sidebar_inputs(), 2);
  ctx.mode = static_cast<panes::SidebarLayoutMode>(restored_.sidebar_layout_mode);
  panes::PanelSizes sizes;
  sizes.sidebar_width = column_.width;
  // The fallbacks of 160, 228 and 240 are also where press_sidebar_handle starts a drag, so a size
  // that was never stored starts its drag from the same figure.
  sizes.projects_width = restored_.sidebar_projects_width.value_or(160);
  sizes.thread_width = restored_.sidebar_thread_width.value_or(228);
  // The right panel's room beside the panes, as the last frame laid it out.
  if (auto panel = window.find("right-panel"); panel && !terminal_wide_) {
    ctx.right_panel_current = true;
    sizes.files_width = panel->bounds.width;
  }
  const auto arranged = panes::arrange_sidebar(ctx, sizes, column_.drag);
  sidebar::Frame f;
  f.mode = static_cast<std::uint8_t>(restored_.sidebar_layout_mode);
  f.window_height = window.size().height;
  // For this target the drag's width field holds a height.
  f.projects_height = column_.drag && column_.drag->target == panes::PaneDragTarget::ProjectsHeight
                          ? column_.drag->width
                          : restored_.sidebar_projects_height.value_or(240);
  using Kind = panes::SidebarArrangement::Kind;
  f.layout = arranged.kind == Kind::SideBySide ? sidebar::Layout::SideBySide
             : arranged.kind == Kind::Stacked  ? sidebar::Layout::Stacked
                                               : sidebar::Layout::SingleList;
  // arranged.first changes meaning with the layout: the projects column when side by side, the
  // whole sidebar otherwise. Only side by side is second read.
  if (f.layout == sidebar::Layout::SideBySide) {
    f.projects_width = arranged.first;
    f.thread_width = arranged.second;
  } else {
    f.width = arranged.first;
  }
  f.handle_dragged =
      column_.drag && (column_.drag->target == panes::PaneDragTarget::ProjectsColumn ||
                       column_.drag->target == panes::PaneDragTarget::ProjectsHeight);
  column_.layout = f.layout;
  return f;
}

// A press on one of the sidebar's own handles starts its drag; a double
// click restores its default size.
void Desktop::press_sidebar_handle(panes::PaneDragTarget target, const ui::MouseDownEvent& e,
                                   ui::Context<Desktop>& cx) {
  if (e.click_count >= 2) {
    // Any drag left from the first press is dropped, so the release that follows finds nothing to
    // finish and cannot overwrite the default.
    column_.drag.reset();
    if (target == panes::PaneDragTarget::Sidebar) {
      send_sidebar_width(default_sidebar_width, cx);
    } else {
      const float size = panes::default_size(target);
      if (target == panes::PaneDragTarget::ProjectsColumn) restored_.sidebar_projects_width = size;
      if (target == panes::PaneDragTarget::ThreadColumn) restored_.sidebar_thread_width = size;
      if (target == panes::PaneDragTarget::ProjectsHeight) restored_.sidebar_projects_height = size;
      save_view();
    }
  } else {
    float now = sidebar_width();
    if (target == panes::PaneDragTarget::ProjectsColumn)
      now = restored_.sidebar_projects_width.value_or(160);
    if (target == panes::PaneDragTarget::ThreadColumn)
      now = restored_.sidebar_thread_width.value_or(228);
    if (target == panes::PaneDragTarget::ProjectsHeight)
      now = restored_.sidebar_projects_height.value_or(240);
    // The drag starts at the present size, so a release without a move keeps that size.
    column_.drag = panes::PaneDrag{now, target};
  }
  cx.notify();
}

namespace {

// The dragged size for a pointer at `at`, measured from the sidebar's own
// corner (it starts after the toolbar).
float dragged_size(panes::PaneDragTarget target, ui::Point at, ui::Window& w, float projects) {
  const auto column = w.find("sidebar");
  const float left = column ? column->bounds.x : 0;
  switch (target) {
    case panes::PaneDragTarget::ProjectsColumn: return std::clamp(at.x - left, 128.0f, 240.0f);
    case panes::PaneDragTarget::ThreadColumn:
      // The projects column and one more unit lie before this column: with the sidebar at 48,
      // projects at 160 and the pointer at 440, the width is 440 - 48 - 160 - 1 = 231.
      return std::clamp(at.x - left - projects - 1, 200.0f, 360.0f);
    case panes::PaneDragTarget::ProjectsHeight: {
      const auto area = w.find("sidebar-projects-area");
      const float top = area ? area->bounds.y : 0;
      // The inner max keeps the upper bound from falling below the lower one, which std::clamp
      // does not allow. A window 800 high gives a limit of 562; one 300 high would give 62, so 116
      // is used.
      return std::clamp(at.y - top, 116.0f, std::max(116.0f, w.size().height - 238));
    }
    case panes::PaneDragTarget::Sidebar:
    case panes::PaneDragTarget::RightPanel: break;
  }
  // With the sidebar at 48, a pointer at 500 asks for 452 and gets 420.
  return std::clamp(at.x - left, 220.0f, 420.0f);
}

}  // namespace

ui::PaneSplitterParts Desktop::sidebar_edge(ui::Window& window, ui::Context<Desktop>& cx) {
  auto self = cx.weak_entity();
  // The handlers sit on the window and are added only during a sidebar drag, so the pointer can
  // leave the narrow handle and still size it.
  if (column_.drag && column_.drag->target != panes::PaneDragTarget::RightPanel) {
    // The dragged size follows the pointer.
    window.on_window_mouse_move([self](const ui::MouseMoveEvent& e, ui::Window& w) {
      self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
        if (!d.column_.drag) return;
        // A move with no button held means the release went unnoticed, so the drag ends here with
        // its last size.
        if (!e.pressed_button) return d.finish_sidebar_drag(cx);
        // The projects width is worked out without a drag because it matters only for
        // ThreadColumn, and then the projects column is not the one moving.
        d.column_.drag->width =
            dragged_size(d.column_.drag->target, e.position, w,
                         panes::projects_width(
                             {.projects_width = d.restored_.sidebar_projects_width.value_or(160)},
                             std::nullopt));
        cx.notify();
      });
    });
    window.on_window_mouse_up([self](const ui::MouseUpEvent&, ui::Window&) {
      self.update([](Desktop& d, ui::Context<Desktop>& cx) { d.finish_sidebar_drag(cx); });
    });
  }
  // Side by side, the outer edge sizes the session column.
  const auto target = column_.layout == sidebar::Layout::SideBySide
                          ? panes::PaneDragTarget::ThreadColumn
                          : panes::PaneDragTarget::Sidebar;
  const auto* display = app_.try_global<theme::Display>();
  return ui::pane_splitter_parts(
      theme::palette(display ? display->scheme : 1), "sidebar-handle", true,
      column_.drag && column_.drag->target == target,
      [self, target](const ui::MouseDownEvent& e, ui::Window&) {
        self.update(
            [&](Desktop& d, ui::Context<Desktop>& cx) { d.press_sidebar_handle(target, e, cx); });
      },
      6);
}

void Desktop::finish_sidebar_drag(ui::Context<Desktop>& cx) {
  // Taken out before anything else. A second call, such as a release after a move without a
  // button, returns at once, and sidebar_width() below gives the stored width instead of the
  // drag's own.
  auto drag = std::exchange(column_.drag, std::nullopt);
  if (!drag) return;
  switch (drag->target) {
    case panes::PaneDragTarget::Sidebar:
      // A press that did not move the edge changes nothing.
      if (drag->width != sidebar_width()) send_sidebar_width(drag->width, cx);
      break;
    case panes::PaneDragTarget::ProjectsColumn:
      restored_.sidebar_projects_width = drag->width;
      save_view();
      break;
    case panes::PaneDragTarget::ThreadColumn:
      restored_.sidebar_thread_width = drag->width;
      save_view();
      break;
    case panes::PaneDragTarget::ProjectsHeight:
      restored_.sidebar_projects_height = drag->width;
      save_view();
      break;
    case panes::PaneDragTarget::RightPanel: break;
  }
  cx.notify();
}

void Desktop::reset_sidebar_sizes(ui::Context<Desktop>& cx) {
  // A drag still held would otherwise write its size over the defaults on release.
  column_.drag.reset();
  send_sidebar_width(default_sidebar_width, cx);
  restored_.sidebar_projects_width = panes::default_size(panes::PaneDragTarget::ProjectsColumn);
  restored_.sidebar_thread_width = panes::default_size(panes::PaneDragTarget::ThreadColumn);
  restored_.sidebar_projects_height = panes::default_size(panes::PaneDragTarget::ProjectsHeight);
  save_view();
  set_notice(status::NoticeTone::Success, "已恢复默认侧栏尺寸");
  cx.notify();
}

// Arranges the sidebar twice. The next mode is chosen from the layout really in force as well as
// the stored mode, and the notice from what the new mode gives at this window width. An empty
// notice leaves the current one alone.
void Desktop::toggle_sidebar_layout(ui::Context<Desktop>& cx) {
  panes::PanelContext ctx;
  if (auto windows = app_.windows(); !windows.empty())
    ctx.window_width = windows.front()->size().width;
  ctx.sidebar_hidden = sidebar_.hidden;
  ctx.activity_shown = activity_.board().open;
  ctx.settings_shown = settings_scene_.shown();
  ctx.project_groups = sidebar::group_count_up_to(sidebar_inputs(), 2);
  ctx.mode = static_cast<panes::SidebarLayoutMode>(restored_.sidebar_layout_mode);
  panes::PanelSizes sizes;
  sizes.sidebar_width = column_.width;
  sizes.projects_width = restored_.sidebar_projects_width.value_or(160);
  sizes.thread_width = restored_.sidebar_thread_width.value_or(228);
  const auto now = panes::arrange_sidebar(ctx, sizes, column_.drag);
  const auto mode = panes::toggled_mode(now.kind, ctx.mode);
  set_sidebar_layout(static_cast<unsigned char>(mode));
  // Sizes and drag stay as they were, so a difference between the two arrangements comes from the
  // mode alone.
  ctx.mode = mode;
  const auto after = panes::arrange_sidebar(ctx, sizes, column_.drag);
  if (auto notice = panes::sidebar_mode_notice(mode, after, panes::two_areas_possible(ctx));
      !notice.empty())
    set_notice(status::NoticeTone::Success, std::move(notice));
  cx.notify();
}

}  // namespace tarv::app
