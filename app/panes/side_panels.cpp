/*
 * Computes the sizes and arrangement of the panels around the panes, and keeps track of which
 * right panel each place remembers. The column widths come from a matching live drag first and the
 * stored value second, then are clamped, so the layout follows the pointer before anything is
 * stored. A drag goes from `start_pane_drag` through `drag_pane_size` to `finish_pane_drag`, which
 * stores the result. The functions that change `PanelState` return effects, and the caller must
 * carry these out for the view to be saved or preferences sent.
 */
#include "panes/side_panels.hpp"

#include <algorithm>

#include "tarv/json/record.hpp"

namespace tarv::app::panes {

// The strings are the JSON form of the values, so an enumerator can be renamed freely but a
// changed string no longer matches data already written.
const json::EnumDescriptor& json_enum(json::Tag<RightPanel>) {
  static const auto d = json::Enum<RightPanel>("RightPanel")
                            .value(RightPanel::Files, "files")
                            .value(RightPanel::Changes, "changes")
                            .build();
  return d;
}

const json::EnumDescriptor& json_enum(json::Tag<SidebarLayoutMode>) {
  static const auto d = json::Enum<SidebarLayoutMode>("SidebarLayoutMode")
                            .value(SidebarLayoutMode::Auto, "auto")
                            .value(SidebarLayoutMode::SideBySide, "side_by_side")
                            .value(SidebarLayoutMode::Stacked, "stacked")
                            .build();
  return d;
}

namespace {

// The chrome around the panels: the window's left rail and the gutters.
constexpr float rail = 52;
constexpr float gutter = 24;
constexpr float min_panes = 480;

// Only a drag of this very size replaces the stored value; dragging one splitter leaves the other
// sizes as stored.
float live_or(const std::optional<PaneDrag>& drag, PaneDragTarget target, float stored) {
  return drag && drag->target == target ? drag->width : stored;
}

}  // namespace

float projects_width(const PanelSizes& sizes, const std::optional<PaneDrag>& drag) {
  return std::clamp(live_or(drag, PaneDragTarget::ProjectsColumn, sizes.projects_width), 128.0f,
                    240.0f);
}

float thread_width(const PanelSizes& sizes, const std::optional<PaneDrag>& drag) {
  return std::clamp(live_or(drag, PaneDragTarget::ThreadColumn, sizes.thread_width), 200.0f,
                    360.0f);
}

float sidebar_width(const PanelSizes& sizes, const std::optional<PaneDrag>& drag) {
  return std::clamp(live_or(drag, PaneDragTarget::Sidebar, sizes.sidebar_width), 220.0f, 420.0f);
}

bool two_areas_possible(const PanelContext& ctx) {
  return !ctx.activity_shown && !ctx.settings_shown && ctx.project_groups >= 2;
}

// Gives the right panel what remains after the sidebar, the chrome and 480 for the panes. With the
// default sizes in a window 1400 wide, a single 256 sidebar leaves 1400 - 332 - 480 = 588; two
// columns in SideBySide mode leave 455.
float files_max(const PanelContext& ctx, const PanelSizes& sizes,
                const std::optional<PaneDrag>& drag) {
  const float w = ctx.window_width;
  const float p = projects_width(sizes, drag);
  const float t = thread_width(sizes, drag);
  float left = 0;
  // A narrow window, a hidden sidebar or a wide terminal leaves `left` at 0, so the sidebar takes
  // nothing from the panel's share.
  if (!(w < narrow_window || ctx.sidebar_hidden || ctx.wide_terminal)) {
    // Two columns count only if they fit beside a right panel at its minimum of 320. With the
    // default widths that is from 160 + 1 + 228 + 52 + 320 + 24 + 480 = 1265 up.
    const bool single = ctx.activity_shown || ctx.settings_shown || ctx.project_groups < 2 ||
                        ctx.mode != SidebarLayoutMode::SideBySide ||
                        w < p + 1 + t + rail + 320 + gutter + min_panes;
    left = single ? sidebar_width(sizes, drag) : p + 1 + t;
  }
  // The lower bound wins over the space for the panes: a window of 800 leaves 244, yet the result
  // is 320.
  return std::clamp(w - (left + rail + gutter) - min_panes, 320.0f, 800.0f);
}

SidebarArrangement arrange_sidebar(const PanelContext& ctx, const PanelSizes& sizes,
                                   const std::optional<PaneDrag>& drag) {
  using Kind = SidebarArrangement::Kind;
  const float w = ctx.window_width;
  float right = 0;
  if (w >= narrow_window && ctx.right_panel_current && !ctx.settings_shown && !ctx.archived_shown) {
    if (drag && drag->target == PaneDragTarget::RightPanel)
      right = drag->collapsed ? 0 : drag->width;
    else
      right = std::clamp(sizes.files_width, 320.0f, 800.0f);
    // The cap applies to a live drag as well as to the stored width, so the column decision below
    // uses a width the window can hold.
    right = std::max(std::min(right, files_max(ctx, sizes, drag)), 0.0f);
  }
  const float s = sidebar_width(sizes, drag);
  const float p = projects_width(sizes, drag);
  const float t = thread_width(sizes, drag);
  if (!two_areas_possible(ctx)) return {Kind::Single, s, 0};
  if (w < narrow_window) return {Kind::Stacked, std::clamp(s, 240.0f, 300.0f), 0};
  if (ctx.mode == SidebarLayoutMode::Stacked) return {Kind::Stacked, s, 0};
  const float c = right + p + 1 + t + rail + gutter;
  // Auto asks for 60 more than an explicit SideBySide. With default widths and no right panel `c`
  // is 465, so two columns appear from 1005 in Auto and from 945 when chosen. A right panel of 380
  // raises the Auto threshold to 1385.
  const float need = ctx.mode == SidebarLayoutMode::Auto ? c + 540 : c + 480;
  if (w >= need) return {Kind::SideBySide, p, t};
  return {Kind::Stacked, s, 0};
}

std::string sidebar_mode_notice(SidebarLayoutMode mode, const SidebarArrangement& result,
                                bool two_possible) {
  if (!two_possible) {
    const char* name = mode == SidebarLayoutMode::Auto         ? "自动"
                       : mode == SidebarLayoutMode::SideBySide ? "左右双栏"
                                                               : "上下双区";
    return std::string("侧栏布局已设为「") + name + "」（多项目视图下生效）";
  }
  switch (mode) {
    case SidebarLayoutMode::SideBySide:
      if (result.kind == SidebarArrangement::Kind::Stacked)
        return "已设为左右双栏；当前窗口偏窄，先保持上下双区（拉宽窗口或收起右侧栏即展开）";
      return {};
    case SidebarLayoutMode::Auto: return "侧栏布局已恢复自动（随窗口宽度与右侧栏自适应）";
    case SidebarLayoutMode::Stacked: return {};
  }
  return {};
}

// Starts from the arrangement on screen, so Auto showing two columns turns to Stacked. A single
// column shows neither form, so the stored mode is flipped instead, and Auto then becomes Stacked.
SidebarLayoutMode toggled_mode(SidebarArrangement::Kind current, SidebarLayoutMode stored) {
  switch (current) {
    case SidebarArrangement::Kind::SideBySide: return SidebarLayoutMode::Stacked;
    case SidebarArrangement::Kind::Stacked: return SidebarLayoutMode::SideBySide;
    case SidebarArrangement::Kind::Single: break;
  }
  return stored == SidebarLayoutMode::Stacked ? SidebarLayoutMode::SideBySide
                                              : SidebarLayoutMode::Stacked;
}

void drag_pane_size(PaneDrag& drag, float x, float y, float w, float h, float projects,
                    float files_limit) {
  switch (drag.target) {
    case PaneDragTarget::Sidebar: drag.width = std::clamp(x - rail, 220.0f, 420.0f); return;
    case PaneDragTarget::ProjectsColumn: drag.width = std::clamp(x - rail, 128.0f, 240.0f); return;
    case PaneDragTarget::ThreadColumn:
      // The thread column starts after the rail, the projects column and the 1 between them: x =
      // 440 with projects at 160 gives 227.
      drag.width = std::clamp(x - rail - projects - 1, 200.0f, 360.0f);
      return;
    case PaneDragTarget::ProjectsHeight:
      // The inner maximum keeps the upper bound from falling below 116, which `std::clamp` does
      // not allow. At h = 300 the space is 62, so the height is held at 116.
      drag.width = std::clamp(y - 82, 116.0f, std::max(116.0f, h - 82 - 156));
      return;
    case PaneDragTarget::RightPanel: {
      const float wanted = w - x - 12;
      if (drag.collapsed) {
        // Reopening needs more than 104 while collapsing needs less than 80, so the panel does not
        // flicker around one edge. With w = 1400, x = 1310 gives 78 and collapses, x = 1290 gives
        // 98 and stays shut, and x = 1280 gives 108 and reopens at 320.
        if (wanted <= 104) return;
        drag.collapsed = false;
      } else if (wanted < 80) {
        // Nearly shut: collapse, keeping the live width for a reopening.
        drag.collapsed = true;
        return;
      }
      drag.width = std::clamp(wanted, 320.0f, std::max(320.0f, files_limit));
      return;
    }
  }
}

float default_size(PaneDragTarget target) {
  // The defaults are read from a fresh `PanelSizes`, so they are defined in one place.
  const PanelSizes d;
  switch (target) {
    case PaneDragTarget::Sidebar: return d.sidebar_width;
    case PaneDragTarget::ProjectsColumn: return d.projects_width;
    case PaneDragTarget::ThreadColumn: return d.thread_width;
    case PaneDragTarget::ProjectsHeight: return d.projects_height;
    case PaneDragTarget::RightPanel: return d.files_width;
  }
  return 0;
}

PaneDrag start_pane_drag(const std::optional<PaneDrag>& now, PaneDragTarget target, float stored) {
  if (now && now->target == target) return PaneDrag{now->collapsed ? 0.0f : now->width, target};
  float size = stored;
  switch (target) {
    case PaneDragTarget::Sidebar: size = std::clamp(stored, 220.0f, 420.0f); break;
    case PaneDragTarget::ProjectsColumn: size = std::clamp(stored, 128.0f, 240.0f); break;
    case PaneDragTarget::ThreadColumn: size = std::clamp(stored, 200.0f, 360.0f); break;
    // Only the lower bound applies, as the window height is not known here; `drag_pane_size` sets
    // the upper one on the next move.
    case PaneDragTarget::ProjectsHeight: size = std::max(stored, 116.0f); break;
    case PaneDragTarget::RightPanel: size = std::clamp(stored, 320.0f, 800.0f); break;
  }
  return PaneDrag{size, target};
}

std::optional<std::string> right_panel_slot(const Boards& boards,
                                            const std::optional<std::string>& selection,
                                            const SessionFacts* selected,
                                            const std::optional<std::string>& project) {
  // An open wall decides the slot before any selection; open but empty, it has none.
  if (boards.wall_open) return boards.wall ? std::optional<std::string>("wall") : std::nullopt;
  const auto key = current_board(boards, selection, selected);
  if (key && !key->is_wall() && current_layout(boards, selection, selected))
    return "split:" + *key->project;
  if (selection) {
    // The session must belong to the current project; otherwise there is no slot, and the
    // workspace's panel is not used in its place.
    if (selected && project && selected->cwd == *project) return "session:" + selected->id;
    return std::nullopt;
  }
  if (project) return "workspace:" + *project;
  return std::nullopt;
}

bool prune_right_panels(RightPanels& panels, const Boards& boards,
                        const std::function<bool(std::string_view id)>& session_kept,
                        const std::function<bool(std::string_view folder)>& workspace_kept) {
  const auto keep = [&](std::string_view key) {
    if (key == "wall") return boards.wall.has_value();
    const auto rest = [&](std::string_view prefix) -> std::optional<std::string_view> {
      if (key.substr(0, prefix.size()) != prefix) return std::nullopt;
      return key.substr(prefix.size());
    };
    if (auto folder = rest("split:")) return boards.board(*folder) != nullptr;
    if (auto id = rest("session:")) return session_kept(*id);
    if (auto folder = rest("workspace:")) return workspace_kept(*folder);
    // Keys that match no known form are dropped too.
    return false;
  };
  RightPanels kept;
  for (const auto& [key, panel] : panels)
    if (keep(key)) kept.set(key, panel);
  // Filtering only removes entries, so comparing the sizes is enough to detect a change.
  const bool changed = kept.size() != panels.size();
  panels = std::move(kept);
  return changed;
}

// The flags are turned off even when there is no slot to remember the panel in. A save is
// requested only when the remembered entry really changes, so choosing the same panel again costs
// none.
PanelEffects set_right_panel(PanelState& s, const std::optional<std::string>& slot,
                             std::optional<RightPanel> panel) {
  if (panel == RightPanel::Files) s.wide_terminal = false;
  if (panel == RightPanel::Changes) {
    s.wide_terminal = false;
    s.files_widened = false;
  }
  if (!panel) s.files_widened = false;
  PanelEffects out;
  if (!slot) return out;
  const RightPanel* had = s.right_panels.find(*slot);
  if (!panel) {
    if (!had) return out;
    RightPanels kept;
    for (const auto& [key, p] : s.right_panels)
      if (key != *slot) kept.set(key, p);
    s.right_panels = std::move(kept);
    out.save_view = true;
  } else if (!had || *had != *panel) {
    s.right_panels.set(*slot, *panel);
    out.save_view = true;
  }
  return out;
}

PanelEffects finish_pane_drag(PanelState& s, const std::optional<std::string>& slot) {
  PanelEffects out;
  // Clearing the drag first makes the stored sizes count again on every path; a second call finds
  // no drag and does nothing.
  const auto drag = std::exchange(s.drag, std::nullopt);
  if (!drag) return out;
  switch (drag->target) {
    case PaneDragTarget::Sidebar:
      s.sizes.sidebar_width = drag->width;
      out.preferences.emplace_back("sidebar_width", drag->width);
      break;
    case PaneDragTarget::ProjectsColumn:
      s.sizes.projects_width = drag->width;
      out.save_view = true;
      break;
    case PaneDragTarget::ThreadColumn:
      s.sizes.thread_width = drag->width;
      out.save_view = true;
      break;
    case PaneDragTarget::ProjectsHeight:
      s.sizes.projects_height = drag->width;
      out.save_view = true;
      break;
    case PaneDragTarget::RightPanel:
      // `files_width` is left untouched, so the panel opens next time at the width it had before
      // it was dragged shut.
      if (drag->collapsed) return set_right_panel(s, slot, std::nullopt);
      s.sizes.files_width = drag->width;
      out.preferences.emplace_back("files_width", drag->width);
      break;
  }
  return out;
}

PanelEffects reset_pane(PanelState& s, PaneDragTarget target) {
  // A drag still in progress would go on overriding the stored size, so it is dropped before the
  // default is set.
  s.drag.reset();
  const float size = default_size(target);
  PanelEffects out;
  switch (target) {
    case PaneDragTarget::Sidebar:
      s.sizes.sidebar_width = size;
      out.preferences.emplace_back("sidebar_width", size);
      break;
    case PaneDragTarget::ProjectsColumn:
      s.sizes.projects_width = size;
      out.save_view = true;
      break;
    case PaneDragTarget::ThreadColumn:
      s.sizes.thread_width = size;
      out.save_view = true;
      break;
    case PaneDragTarget::ProjectsHeight:
      s.sizes.projects_height = size;
      out.save_view = true;
      break;
    case PaneDragTarget::RightPanel:
      s.sizes.files_width = size;
      out.preferences.emplace_back("files_width", size);
      break;
  }
  return out;
}

}  // namespace tarv::app::panes
