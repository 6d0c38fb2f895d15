/*
 * Flattens the sidebar model into a vector of lines and answers questions about them, such as
 * their height, the sessions they draw and the tone that stands for a group. session_lines drives
 * a Builder that appends in drawing order; the project's own rows and each open worktree block go
 * through the same capping, divider and more-row code. Lines point at sessions and worktrees
 * instead of copying them, so they are usable only while those objects live.
 */
#include "sidebar/session_list.hpp"

#include <fmt/format.h>

#include "sidebar/project_view.hpp"

namespace tarv::app::sidebar {

namespace {

constexpr std::string_view loading_label = "正在加载更早会话…";

// Ranks tones for most_urgent_tone. Rank 0 means nothing worth a dot, which that function turns
// into none.
int urgency(protocol::Tone tone) {
  switch (tone) {
    case protocol::Tone::Attention: return 5;
    case protocol::Tone::Failed: return 4;
    case protocol::Tone::Done: return 3;
    case protocol::Tone::Working: return 2;
    case protocol::Tone::Idle:
    case protocol::Tone::Muted: break;
  }
  return 0;
}

Line plain(LineKind kind, const std::string& folder, bool in_worktree = false) {
  Line l;
  l.kind = kind;
  l.folder = folder;
  l.in_worktree = in_worktree;
  return l;
}

struct Builder {
  const ListFacts& facts;
  std::vector<Line> out;

  // An unset callback counts as no older sessions; calling an empty std::function would throw.
  std::uint64_t unloaded(const std::string& folder) const {
    return facts.unloaded ? facts.unloaded(folder) : 0;
  }
  bool loading(const std::string& folder) const { return facts.loading && facts.loading(folder); }

  void more(const std::string& folder, bool in_worktree, std::string id, std::string label,
            MoreCommand command) {
    Line l;
    l.kind = LineKind::More;
    l.folder = folder;
    l.in_worktree = in_worktree;
    l.id = std::move(id);
    l.label = std::move(label);
    l.command = command;
    out.push_back(std::move(l));
  }

  void row(const Session* s, const std::string& folder, bool in_worktree, bool folded,
           bool collapsed) {
    Line l;
    l.kind = LineKind::Row;
    l.folder = folder;
    l.session = s;
    l.in_worktree = in_worktree;
    l.folded = folded;
    l.collapsed = collapsed;
    out.push_back(std::move(l));
  }

  // The capped rows with the divider before the first unpinned one when
  // both kinds are shown, then the show-rest, load-earlier and
  // collapse-rest rows.
  void capped_rows(const CappedRows& capped, const std::string& folder, bool in_worktree) {
    // Only the rows left by the cap are looked at, so no divider appears when the cap hides every
    // unpinned row.
    const bool any_pinned =
        std::ranges::any_of(capped.rows, [](const Session* s) { return s->details.pinned; });
    const bool any_unpinned =
        std::ranges::any_of(capped.rows, [](const Session* s) { return !s->details.pinned; });
    bool divided = false;
    // Rows keep the order they come in: a pinned row placed after an unpinned one would land below
    // the divider.
    for (const auto* s : capped.rows) {
      if (any_pinned && any_unpinned && !divided && !s->details.pinned) {
        divided = true;
        out.push_back(plain(LineKind::Divider, folder, in_worktree));
      }
      row(s, folder, in_worktree, false, false);
    }
    // The show-rest and collapse-rest rows share this id. They never appear together, because the
    // branch for hidden rows returns early.
    const auto more_id = (in_worktree ? "worktree-more-rows-" : "group-more-") + folder;
    const auto load_id = (in_worktree ? "worktree-load-more-" : "group-load-more-") + folder;
    const std::uint64_t u = unloaded(folder);
    if (capped.hidden > 0) {
      // The hidden rows and the service's older ones are offered together.
      more(folder, in_worktree, more_id, fmt::format("展开其余 {} 个", capped.hidden + u),
           MoreCommand::ToggleShowAll);
      // No load row while rows are hidden. With 3 hidden and 12 unloaded the label says 15, but
      // the command only toggles the cap; once nothing is hidden, the load row offers the 12.
      return;
    }
    if (u > 0)
      more(folder, in_worktree, load_id,
           loading(folder) ? std::string(loading_label) : fmt::format("加载更早的 {} 个", u),
           MoreCommand::LoadMore);
    // Reached only with nothing hidden, so the row offers to cap the list again. It can stand
    // below a load row.
    if (capped.capped)
      more(folder, in_worktree, more_id, "收起其余会话", MoreCommand::ToggleShowAll);
  }

  void worktree(const Inputs& in, const State& st, const protocol::Worktree& w,
                const protocol::FolderSessionCounts& counts, std::int64_t now) {
    const auto& path = w.path;
    const auto rows = group_rows(in, st, path, now);
    const bool collapsed = st.collapsed.contains(path);
    // Folded rows are included so that a collapsed header's tone and the waiting rows under it
    // take them into account.
    Rows all = rows.shown;
    all.insert(all.end(), rows.folded.begin(), rows.folded.end());
    Line header;
    header.kind = LineKind::WorktreeHeader;
    header.folder = path;
    header.worktree = &w;
    header.collapsed = collapsed;
    header.count = folder_count(in, counts, path);
    if (collapsed) header.tone = most_urgent_tone(all, in.synced);
    out.push_back(std::move(header));
    if (collapsed) {
      // A collapsed block still shows what waits for the user.
      for (const auto* s : all)
        if (display::needs_you(*s)) row(s, path, true, false, true);
      return;
    }
    // Worktree blocks have a fixed cap of 5, while the project's own rows take theirs from
    // group_row_limit. Folded rows do not count towards it.
    capped_rows(cap_group_rows(rows.shown, 5, st.expanded_groups.contains(path), in.selected_launch,
                               in.synced),
                path, true);
    // A worktree block has no folded-rows toggle of its own.
    if (st.unfolded_groups.contains(path))
      for (const auto* s : rows.folded) row(s, path, true, true, false);
  }
};

}  // namespace

std::vector<Line> session_lines(const Inputs& in, const State& st, const ListFacts& facts,
                                const std::optional<std::string>& project, std::int64_t now) {
  Builder b{facts, {}};
  if (!project) return {};
  // Stands in when facts.counts is null. It is static and of the same const type, so the reference
  // below binds to either one without a copy.
  static const protocol::FolderSessionCounts no_counts;
  const auto& counts = facts.counts ? *facts.counts : no_counts;
  const auto& p = *project;
  // An unset purpose_for equals no string, not even an empty one.
  if (facts.purpose_for == p) b.out.push_back(plain(LineKind::PurposeInput, p));
  // The count decides here, not the rows at hand: with a nonzero count and no rows loaded, the
  // load row can still be offered and the empty line stays away.
  if (folder_count(in, counts, p) > 0) {
    const auto rows = group_rows(in, st, p, now);
    b.capped_rows(cap_group_rows(rows.shown, group_row_limit(in, p), st.expanded_groups.contains(p),
                                 in.selected_launch, in.synced),
                  p, false);
    // The toggle row stays in both states and only its label changes; the folded rows follow it
    // when unfolded.
    if (const auto n = rows.folded.size(); n > 0) {
      const bool unfolded = st.unfolded_groups.contains(p);
      b.more(p, false, "group-folded-" + p,
             unfolded ? fmt::format("隐藏已收起的 {} 个", n) : fmt::format("已收起 {} 个", n),
             MoreCommand::ToggleFolded);
      if (unfolded)
        for (const auto* s : rows.folded) b.row(s, p, false, true, false);
    }
  } else {
    b.out.push_back(plain(LineKind::EmptyProject, p));
  }
  const auto worktrees = project_worktrees(in, p);
  if (!worktrees.empty()) b.out.push_back(plain(LineKind::BlockDivider, p));
  for (const auto* w : worktrees) b.worktree(in, st, *w, counts, now);
  // out is a member of a local, which a plain return would copy.
  return std::move(b.out);
}

// Has to agree with what is drawn: session_row fixes its height at 32, the value that Row lines
// fall through to.
float line_height(const Line& line) {
  switch (line.kind) {
    case LineKind::PurposeInput: return 56;
    case LineKind::Divider:
    case LineKind::BlockDivider: return 9;
    case LineKind::WorktreeHeader: return 30;
    case LineKind::Row:
    case LineKind::More:
    case LineKind::EmptyProject: break;
  }
  return 32;
}

// Waiting rows under a collapsed header and unfolded rows are Row lines too, so they are included
// in their drawn place.
Rows drawn_sessions(const std::vector<Line>& lines) {
  Rows out;
  for (const auto& l : lines)
    if (l.kind == LineKind::Row) out.push_back(l.session);
  return out;
}

// Working, Failed and Done rank 2, 4 and 3, so that list gives Failed.
std::optional<protocol::Tone> most_urgent_tone(const Rows& rows, bool synced) {
  std::optional<protocol::Tone> best;
  for (const auto* s : rows) {
    const auto tone = display::signal(*s, synced).tone;
    if (!best || urgency(tone) >= urgency(*best)) best = tone;
  }
  if (!best || urgency(*best) == 0) return std::nullopt;
  return best;
}

std::string empty_project_id(const std::string& folder) { return "empty-" + folder; }

std::string worktree_label(const protocol::Worktree& w, std::uint64_t count, bool collapsed) {
  return fmt::format("工作副本 {}，分支 {}，{} 个会话{}", w.purpose, w.branch, count,
                     collapsed ? "，已折叠" : "");
}

std::string worktree_tooltip(const protocol::Worktree& w) {
  return fmt::format("分支 {}（从 {} 开始）\n{}", w.branch, w.base, w.path);
}

}  // namespace tarv::app::sidebar
