#pragma once
// The sidebar's model: which project groups it lists, which sessions each
// shows and in which order, how many rows before a group is capped (and
// which rows stay past the cap), and the order held still while the
// pointer is over the list. Computed on demand from the synced state;
// rows are pointers into the window's session list, never stored.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarv/display/sidebar_projection.hpp"
#include "tarv/protocol/workspace.hpp"

namespace tarv::app::sidebar {

using protocol::Session;
using Rows = std::vector<const Session*>;

enum class Layout : std::uint8_t { SingleList, SideBySide, Stacked };

struct ProjectGroup {
  std::string folder;
  std::string name;
  friend bool operator==(const ProjectGroup&, const ProjectGroup&) = default;
};

// The listed sessions of each folder (archived ones left out), in list
// order: built once for a frame, so that per-folder questions over ten
// thousand sessions do not each read them all.
// The folders in the order their first listed session comes, so that the
// project groups are found from a few hundred folders instead of every
// session (views of the map's own keys).
struct FolderIndex {
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::vector<const Session*>, Hash, std::equal_to<>> folders;
  std::vector<std::string_view> order;
  // What a folder's sessions were last changed at, for the facts drawn
  // from them (a project row's count and dot) to be kept while it stays:
  // the folders an in-place change touched carry their own number, every
  // other folder the number the index was built at. Numbers never repeat
  // within one cache; 0 (an index not kept by one) stands for no number.
  std::uint64_t built = 0;
  std::unordered_map<std::string, std::uint64_t, Hash, std::equal_to<>> touched;
  std::uint64_t changed_at(std::string_view folder) const {
    if (auto it = touched.find(folder); it != touched.end()) return it->second;
    return built;
  }

  FolderIndex() = default;
  FolderIndex(FolderIndex&&) = default;
  FolderIndex& operator=(FolderIndex&&) = default;
  // A copy's order would view the other's keys.
  FolderIndex(const FolderIndex&) = delete;
  FolderIndex& operator=(const FolderIndex&) = delete;
};
FolderIndex index_folders(std::span<const Session> sessions);

// Sessions the list's latest changes put in place or appended within its
// storage, from change count `from` to `to`, in order: each with the
// change count it moved the list to, and the folder it was listed under
// just before (none: appended, or archived). The index follows those
// instead of reading the whole list again, from any count in between.
struct ListEdits {
  struct Placed {
    std::size_t at = 0;
    std::optional<std::string_view> was;
    std::uint64_t change = 0;
    bool appended = false;
  };
  std::uint64_t from = 0, to = 0;
  const Session* data = nullptr;
  std::size_t size_before = 0;
  std::vector<Placed> placed;

  // Whether these edits carry what was worked out of the list at change
  // count `taken` (of `taken_size` sessions lying at `taken_data`) to the
  // list as it is: they must span from that count to the list's own, in
  // the same storage, so the old result's pointers and positions still hold.
  bool carry(std::uint64_t taken, const Session* taken_data, std::size_t taken_size,
             std::span<const Session> sessions, std::uint64_t changes) const;
};

// The same read from the synced list's own record of its edits (any type
// with these members: the sync folder keeps one beside the list).
template <class Recorded>
ListEdits list_edits(const Recorded& r) {
  ListEdits e{r.from, r.to, r.data, r.size_before, {}};
  e.placed.reserve(r.placed.size());
  for (const auto& p : r.placed) {
    std::optional<std::string_view> was;
    if (p.was) was = *p.was;
    e.placed.push_back({p.at, was, p.change, p.appended});
  }
  return e;
}

// The index of the window's list, built again only when the list changed:
// its change count moved, or it lies elsewhere or holds another number.
// Changes that only put a few sessions in place or appended them (a
// renamed, moved or new session) are followed in place.
class FolderIndexCache {
 public:
  const FolderIndex& of(std::span<const Session> sessions, std::uint64_t changes,
                        const ListEdits* edits = nullptr);
  // Whether the last change it saw was followed in place (not read again).
  bool followed() const { return followed_; }
  // With the synced list's own record of its edits (see `list_edits`).
  template <class Recorded>
  const FolderIndex& of(std::span<const Session> sessions, std::uint64_t changes,
                        const Recorded& recorded) {
    if (current(sessions, changes)) return index_;
    const auto edits = list_edits(recorded);
    return of(sessions, changes, &edits);
  }

 private:
  bool current(std::span<const Session> sessions, std::uint64_t changes) const {
    return changes_ == changes && data_ == sessions.data() && size_ == sessions.size();
  }
  bool follows(std::span<const Session> sessions, std::uint64_t changes,
               const ListEdits& edits) const;
  void follow(std::span<const Session> sessions, const ListEdits& edits);

  std::optional<std::uint64_t> changes_;
  const Session* data_ = nullptr;
  std::size_t size_ = 0;
  void touch(std::string_view folder);

  bool followed_ = false;
  std::uint64_t next_ = 0;  // the last number `changed_at` gave
  FolderIndex index_;
};

// What the model reads of the window.
struct Inputs {
  std::span<const Session> sessions;
  std::span<const protocol::Workspace> workspaces;
  std::span<const protocol::Worktree> worktrees;
  std::string cwd;
  std::optional<std::string> selected_launch;
  bool launch_workspace = false;  // started with --cwd or --command
  bool synced = false;
  Layout layout = Layout::SingleList;
  // When given, the sessions by folder (it must hold these sessions).
  const FolderIndex* by_folder = nullptr;
};

// A folder's listed sessions through the index; none without one.
std::optional<std::span<const Session* const>> indexed(const Inputs& in, std::string_view folder);

// The per-window state the model owns.
struct State {
  std::set<std::string> collapsed;
  std::set<std::string> expanded_groups;
  std::set<std::string> unfolded_groups;
  std::map<std::string, std::vector<std::string>> held_orders;
  bool engaged = false;
  // The project the session area shows without selecting anything in it.
  std::optional<std::string> browsing_project;
  // Hidden by the user (saved with the view).
  bool hidden = false;
  // The numbers 1 to 9 are drawn on the first nine drawn rows.
  bool jump_numbers_shown = false;
  // A key was typed with the primary modifier since it went down.
  bool jump_chorded = false;
  friend bool operator==(const State&, const State&) = default;
};

struct CappedRows {
  Rows rows;
  std::size_t hidden = 0;
  bool capped = false;
};

// The display name of a folder: its project's own title when set and
// different from the path, else the last path component, else the path.
std::string project_name(std::span<const protocol::Workspace> workspaces, std::string_view folder);
// The same for any folder the window names: a worktree's folder reads
// "{project} ⑂ {purpose}".
std::string project_name(std::span<const protocol::Workspace> workspaces,
                         std::span<const protocol::Worktree> worktrees, std::string_view folder);

// Registered projects in catalogue order, then folders of sessions in list
// order (worktree folders excepted), then the current folder when there is
// anything at all to show.
std::vector<ProjectGroup> groups(const Inputs& in);
// How many groups `groups` lists, counted only up to `limit`: the layout
// asks whether there are two, every frame, and stops reading there.
std::size_t group_count_up_to(const Inputs& in, std::size_t limit);

// Shown rows (held order applied) and folded rows of a group key.
struct GroupRows {
  Rows shown;
  Rows folded;
};
GroupRows group_rows(const Inputs& in, const State& st, std::string_view key, std::int64_t now);

std::size_t group_row_limit(const Inputs& in, std::string_view key);

CappedRows cap_group_rows(const Rows& rows, std::size_t limit, bool expanded,
                          const std::optional<std::string>& selected_launch, bool synced);

Rows merge_held_order(const Rows& shown, const std::vector<std::string>& held);

// Entering the list captures every group's fresh order; leaving drops it
// (unless a drag is in progress). Returns whether anything changed.
bool set_engaged(State& st, const Inputs& in, bool engaged, bool dragging, std::int64_t now);

// The badge text: the number below 10, "9+" from 10 on.
std::string badge_text(unsigned n);

}  // namespace tarv::app::sidebar
