#pragma once
// The panels around the pane area: which right panel each place of the
// window remembers, how the sidebar is arranged (one column, two columns
// side by side, or two areas stacked) and with which widths, and how the
// five draggable sizes move and collapse. Pure rules; the window applies
// them and persists the results.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "panes/boards.hpp"
#include "tarv/json/codec.hpp"

namespace tarv::app::panes {

enum class RightPanel : std::uint8_t { Files, Changes };
const json::EnumDescriptor& json_enum(json::Tag<RightPanel>);

enum class SidebarLayoutMode : std::uint8_t { Auto, SideBySide, Stacked };
const json::EnumDescriptor& json_enum(json::Tag<SidebarLayoutMode>);

// The remembered right panel per slot key ("wall", "split:{folder}",
// "session:{id}", "workspace:{folder}").
using RightPanels = json::Map<RightPanel>;

// Which size a side-panel drag moves.
enum class PaneDragTarget : std::uint8_t {
  Sidebar = 0,
  ProjectsColumn = 1,
  ThreadColumn = 2,
  ProjectsHeight = 3,
  RightPanel = 4,
};

// A side-panel drag in progress: the live size.
struct PaneDrag {
  float width = 0;
  PaneDragTarget target = PaneDragTarget::Sidebar;
  // The right panel only: dragged nearly shut.
  bool collapsed = false;
};

// The stored sizes (clamped where they are used).
struct PanelSizes {
  float sidebar_width = 256;
  float projects_width = 160;
  float thread_width = 228;
  float projects_height = 240;
  float files_width = 380;
};

// Below this window width the sidebar is an overlay and panels stack.
inline constexpr float narrow_window = 820;

// What the window shows around the pane area.
struct PanelContext {
  float window_width = 0;
  bool sidebar_hidden = false;
  bool wide_terminal = false;
  bool activity_shown = false;
  bool settings_shown = false;
  bool archived_shown = false;
  std::size_t project_groups = 0;
  SidebarLayoutMode mode = SidebarLayoutMode::Auto;
  // A right panel is remembered for the current slot.
  bool right_panel_current = false;
};

struct SidebarArrangement {
  enum class Kind : std::uint8_t { Single, SideBySide, Stacked };
  Kind kind = Kind::Single;
  // Side by side: the projects column; otherwise the sidebar width.
  float first = 0;
  // Side by side: the thread column; otherwise 0.
  float second = 0;
  bool operator==(const SidebarArrangement&) const = default;
};

// The projects and thread column widths in force: live while dragged,
// else stored, clamped to their ranges.
float projects_width(const PanelSizes& sizes, const std::optional<PaneDrag>& drag);
float thread_width(const PanelSizes& sizes, const std::optional<PaneDrag>& drag);
float sidebar_width(const PanelSizes& sizes, const std::optional<PaneDrag>& drag);

// The widest right panel the window allows (320-800).
float files_max(const PanelContext& ctx, const PanelSizes& sizes,
                const std::optional<PaneDrag>& drag);

// Whether two sidebar areas are possible at all.
bool two_areas_possible(const PanelContext& ctx);

SidebarArrangement arrange_sidebar(const PanelContext& ctx, const PanelSizes& sizes,
                                   const std::optional<PaneDrag>& drag);

// The notice after choosing `mode`; empty for none.
std::string sidebar_mode_notice(SidebarLayoutMode mode, const SidebarArrangement& result,
                                bool two_possible);

// The mode `toggle-sidebar-layout` chooses from the current arrangement.
SidebarLayoutMode toggled_mode(SidebarArrangement::Kind current, SidebarLayoutMode stored);

// Moves the drag's size for a pointer at (x, y) in a window of w x h.
// `projects` is the projects column's current width.
void drag_pane_size(PaneDrag& drag, float x, float y, float w, float h, float projects,
                    float files_limit);

// The size a double-click on a splitter restores.
float default_size(PaneDragTarget target);

// The drag a press on a splitter starts. A press while its own drag is
// still going on (a release the window never heard) goes on from where
// that drag stands, from nothing when it was dragged shut; otherwise it
// starts from the stored size, brought into the size's range.
PaneDrag start_pane_drag(const std::optional<PaneDrag>& now, PaneDragTarget target, float stored);

// The slot of the current place: "wall", "split:{folder}",
// "session:{session id}" or "workspace:{folder}"; none when it cannot be
// named.
std::optional<std::string> right_panel_slot(const Boards& boards,
                                            const std::optional<std::string>& selection,
                                            const SessionFacts* selected,
                                            const std::optional<std::string>& project);

// Keeps the entries whose place still exists; true when any went.
// `session_kept` says whether a "session:{id}" entry's session stays;
// `workspace_kept` whether a "workspace:{folder}" entry's project does.
bool prune_right_panels(RightPanels& panels, const Boards& boards,
                        const std::function<bool(std::string_view id)>& session_kept,
                        const std::function<bool(std::string_view folder)>& workspace_kept);

// The window's panel state: remembered right panels, stored sizes, the
// drag in progress, and the flags the panel operations turn off.
struct PanelState {
  RightPanels right_panels;
  PanelSizes sizes;
  std::optional<PaneDrag> drag;
  bool wide_terminal = false;
  bool files_widened = false;
};

// What an operation asks of the window beyond the state it changed.
struct PanelEffects {
  bool save_view = false;
  // Preferences to send ("sidebar_width", "files_width") with their values.
  std::vector<std::pair<std::string, float>> preferences;
  bool operator==(const PanelEffects&) const = default;
};

// Shows (or with none closes) the right panel of `slot`.
PanelEffects set_right_panel(PanelState& s, const std::optional<std::string>& slot,
                             std::optional<RightPanel> panel);
// The end of a side-panel drag: the size is kept where it belongs; a
// right panel released collapsed is closed for the slot.
PanelEffects finish_pane_drag(PanelState& s, const std::optional<std::string>& slot);
// A double-click on a splitter restores that size.
PanelEffects reset_pane(PanelState& s, PaneDragTarget target);

}  // namespace tarv::app::panes
