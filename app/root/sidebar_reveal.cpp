// Bringing a row of the sidebar into view: the selected session's row
// (its project shown, its worktree block opened, its folded rows unfolded)
// or a project's row (with the top of its sessions), placed 35% of the way
// down its list once laid out, unless it shows whole already. A session
// that has not arrived in the list yet is revealed once it has.
#include "navigation/selection.hpp"
#include "root/desktop.hpp"
#include "sidebar/navigation.hpp"
#include "sidebar/project_row.hpp"
#include "sidebar/project_view.hpp"
#include "sidebar/sidebar_view.hpp"

namespace tarv::app {

void Desktop::show_selected_row() {
  if (!selection_.launch()) return;
  // The session area shows the selected session's project again.
  sidebar_.browsing_project.reset();
  const auto in = sidebar_inputs();
  const auto now = status::now_ms();
  const auto all = sidebar::groups(in);
  if (auto project = sidebar::project_in_view(in, sidebar_, all)) {
    std::vector<std::string> keys{*project};
    for (const auto* w : sidebar::project_worktrees(in, *project)) keys.push_back(w->path);
    for (const auto& key : keys) {
      const auto rows = sidebar::group_rows(in, sidebar_, key, now);
      auto holds = [&](const sidebar::Rows& list) {
        return std::ranges::any_of(
            list, [&](const protocol::Session* s) { return s->launch_id == *selection_.launch(); });
      };
      if (holds(rows.shown)) sidebar_.collapsed.erase(key);
      if (holds(rows.folded)) {
        sidebar_.collapsed.erase(key);
        sidebar_.unfolded_groups.insert(key);
      }
    }
  }
  pending_reveal_ = Reveal{sidebar::row_id(*selection_.launch()), false, *selection_.launch()};
}

void Desktop::show_project_row(const std::string& folder) {
  sidebar_.browsing_project.reset();
  sidebar_.collapsed.erase(folder);
  pending_reveal_ = Reveal{sidebar::project_row_id(folder), true, {}};
}

// Where the revealed row sits in its list, as the list was last built.
std::optional<std::size_t> Desktop::reveal_index(const Reveal& reveal) const {
  if (reveal.projects) {
    const auto all = sidebar::groups(sidebar_inputs());
    for (std::size_t i = 0; i < all.size(); ++i)
      if (sidebar::project_row_id(all[i].folder) == reveal.id) return i;
    return std::nullopt;
  }
  const auto lines = session_list_lines();
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].session && sidebar::row_id(lines[i].session->launch_id) == reveal.id) return i;
  return std::nullopt;
}

// Runs once the frame that draws the row is laid out. The row's place
// comes from the list's own heights, so a row far from the viewport (not
// built) is reached the same way as a near one.
void Desktop::scroll_to_reveal(ui::Window& window, ui::Context<Desktop>& cx) {
  if (!pending_reveal_) return;
  auto reveal = std::move(*pending_reveal_);
  pending_reveal_.reset();
  auto self = cx.weak_entity();
  window.on_next_frame([self, reveal](ui::Window&) {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      switch (d.place_revealed_row(reveal)) {
        case RevealDone::Scrolled: cx.notify(); break;
        // Tried again at the next render (the session's arrival brings
        // one), unless a newer reveal took its place.
        case RevealDone::Waiting:
          if (!d.pending_reveal_) d.pending_reveal_ = reveal;
          break;
        case RevealDone::Unchanged: break;
      }
    });
  });
}

Desktop::RevealDone Desktop::place_revealed_row(const Reveal& reveal) {
  if (!reveal.projects) {
    // A reveal of a run no longer selected, or archived, is dropped.
    if (selection_.launch() != reveal.launch) return RevealDone::Unchanged;
    const auto* session = selection::find_launch(connection_.data().sessions, reveal.launch);
    if (!session) return RevealDone::Waiting;
    if (session->details.archived) return RevealDone::Unchanged;
  }
  bool scrolled = false;
  // A project is revealed with the top of its sessions.
  if (reveal.projects && column_.session_lines.scroll().offset().y < -0.5f) {
    column_.session_lines.scroll_to(0);
    scrolled = true;
  }
  auto& list = reveal.projects ? column_.project_lines : column_.session_lines;
  const auto at = reveal_index(reveal);
  if (!at || *at >= list.count()) return scrolled ? RevealDone::Scrolled : RevealDone::Unchanged;
  const auto& handle = list.scroll();
  const auto view = handle.bounds();
  const float inset = reveal.projects ? sidebar::projects_list_inset : 0;
  const float top = inset + list.top_of(*at);
  const auto next = sidebar::reveal_scroll_offset(top, top + list.height_of(*at), 0, view.height,
                                                  handle.offset().y, handle.max_offset().height);
  if (next) {
    // Held by the row itself, so heights measured above it later keep it
    // where it was placed.
    list.scroll_to(*at, -(top + *next));
    scrolled = true;
  }
  return scrolled ? RevealDone::Scrolled : RevealDone::Unchanged;
}

}  // namespace tarv::app
