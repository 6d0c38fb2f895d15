#pragma once
// Where the window's layouts live: one board per project (a layout of at
// least two panes, keyed by the project folder) and the multi-project wall.
// Which layout is current, which panes stay alive and which are shown,
// pruning when sessions disappear, and the cap on live terminal views.
// Pure functions over the window's state; the window calls them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "panes/layout.hpp"
#include "tarv/json/codec.hpp"

namespace tarv::app::panes {

// A session as the pane operations see it.
struct SessionFacts {
  std::string launch_id;
  std::string cwd;
  bool archived = false;
  // The session's own id, which outlives its launches.
  std::string id;
};

// The sessions the window knows: the synced list.
using SessionList = std::vector<SessionFacts>;
const SessionFacts* find_session(const SessionList& sessions, std::string_view launch);
// A session of the list that is not archived.
bool is_live(const SessionList& sessions, std::string_view launch);

// The boards keyed by project folder, in the byte order of the keys.
using BoardMap = json::Map<Layout, json::KeyOrder::Bytes>;

// The persisted pane state of the window ("layouts", "wall", "wall_open",
// "wall_return" of the view-state file).
struct Boards {
  BoardMap layouts;
  std::optional<Layout> wall;
  bool wall_open = false;
  // The selection to go back to when the wall is left.
  std::optional<std::string> wall_return;

  [[nodiscard]] Layout* board(std::string_view key);
  [[nodiscard]] const Layout* board(std::string_view key) const;
  void remove_board(std::string_view key);
  // wall_return as the file holds it: only while the wall is open.
  [[nodiscard]] std::optional<std::string> saved_wall_return() const {
    return wall_open ? wall_return : std::nullopt;
  }
};

// The four keys of the view-state file, written and read beside its other
// keys (embed it in the file's record). A bad layout fails the read with
// its text and position.
const json::RecordDescriptor& json_record(json::Tag<Boards>);

// The pane state saved in the view-state file, read from the file's bytes
// (its other keys are passed over). A damaged or hand-edited file never
// takes the window down: what does not read leaves no boards and no wall,
// so the window shows the selected run alone, and the error (its text
// ends with the position) is handed back for the diagnostic line.
struct SavedBoards {
  Boards boards;
  std::optional<json::Error> error;
};
SavedBoards read_saved_boards(std::string_view file_bytes);

// A board key: a project folder, or the wall (no folder).
struct BoardKey {
  std::optional<std::string> project;
  [[nodiscard]] bool is_wall() const { return !project.has_value(); }
  static BoardKey wall() { return {}; }
  static BoardKey of(std::string folder) { return {std::move(folder)}; }
  bool operator==(const BoardKey&) const = default;
};

// The layout a key names (the wall, or a project's board); null when absent.
Layout* layout_for(Boards& boards, const BoardKey& key);
const Layout* layout_for(const Boards& boards, const BoardKey& key);

// The wall while it is open; else the selected session's folder, or the
// first board holding a selection that no list knows; else none.
std::optional<BoardKey> current_board(const Boards& boards,
                                      const std::optional<std::string>& selection,
                                      const SessionFacts* selected);
// The layout that holds the selection under the current board key.
const Layout* current_layout(const Boards& boards, const std::optional<std::string>& selection,
                             const SessionFacts* selected);
Layout* current_layout(Boards& boards, const std::optional<std::string>& selection,
                       const SessionFacts* selected);

// The runs whose terminal views stay alive.
std::vector<std::string> kept_panes(const Boards& boards,
                                    const std::optional<std::string>& selection,
                                    const SessionFacts* selected);
// The runs shown now. `files_cover_panes`: the files panel is widened over
// the pane area (and no page covers it).
std::vector<std::string> visible_panes(const Boards& boards,
                                       const std::optional<std::string>& selection,
                                       const SessionFacts* selected, bool files_cover_panes);

// The run to show when the wall opens: the selection when the wall holds
// it live, else the wall's focus, else its first live pane.
std::optional<std::string> plan_wall_enter(const std::optional<Layout>& wall,
                                           const std::optional<std::string>& selection,
                                           const SessionList& sessions);

// The runs tiling the active sessions puts on the wall: the first
// `active_wall_max` distinct candidates that are live. Both the offer's
// count and the tiling read it, so the count is what the wall shows.
inline constexpr std::size_t active_wall_max = 6;
std::vector<std::string> active_wall_ids(const SessionList& sessions,
                                         const std::vector<std::string>& candidates);

// A wall of `ids` (not empty) tiled for an area of width x height pixels;
// the wall's own arrangement stays when it already holds exactly these.
Layout build_active_wall(const std::optional<Layout>& wall, const std::vector<std::string>& ids,
                         float width, float height);

// Splits a new pane into `layout` where `slot` says, trying the pane minima
// first and none after. False when no pane qualifies.
bool split_into_slot(Layout& layout, std::string launch, float width, float height);

// What pruning changed, so the window knows to save.
struct PruneResult {
  bool changed = false;
  bool wall_discarded = false;
};
// Keeps the leaves that are the selection or a live run; boards under two
// panes go, an empty wall goes with wall_open and wall_return.
PruneResult sync_layout(Boards& boards, const std::optional<std::string>& selection,
                        const SessionList& sessions);

}  // namespace tarv::app::panes
