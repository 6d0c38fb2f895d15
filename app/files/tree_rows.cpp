// One row per visible tree entry and per name-filter match: indentation
// guides, the disclosure chevron, the file's icon, its name and its change
// mark. A click opens a file or toggles a directory.

#include "files/controls.hpp"
#include "files/file_kinds.hpp"
#include "files/files_view.hpp"
#include "widgets/buttons.hpp"

namespace tarv::app::files {

namespace {

// A change letter with its colour held as a pointer to a palette member, so the mark names a role
// and takes its value from whichever palette draws it.
struct Mark {
  const char* letter;
  std::uint32_t theme::Palette::*colour;
};

// Maps a stored status number to its mark; a number above 4 gives none, and both callers then
// leave the row without a letter.
std::optional<Mark> change_mark(std::uint8_t index) {
  switch (index) {
    case 0: return Mark{"A", &theme::Palette::success};
    case 1: return Mark{"M", &theme::Palette::warning};
    case 2: return Mark{"D", &theme::Palette::failure};
    case 3: return Mark{"R", &theme::Palette::accent};
    case 4: return Mark{"!", &theme::Palette::failure};
    default: return std::nullopt;
  }
}

ui::Element mark_element(const theme::Palette& p, const Mark& m) {
  return ui::div()
      .flex_shrink_0()
      .font_family("Menlo")
      .font_weight(600)
      .text_size(ui::px(11))
      .text_color(ui::rgb(p.*(m.colour)))
      .child(ui::text(m.letter));
}

// "src/ui/a.cpp" gives "a.cpp"; a path without a slash comes back whole, and one ending in a slash
// gives an empty name.
std::string file_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

// Builds the row from the view's state at drawing time: expansion, active file, revealed folder
// and git statuses. A click on a directory changes that state and calls notify; it does not alter
// the row itself.
ui::Element FilesView::render_tree_row(const TreeRow& row, Cx& cx) {
  const auto& p = theme::palette(cx.app());
  const auto& e = row.entry;
  const bool expanded = e.is_dir && expanded_.contains(e.path);
  const auto active = active_relative_path();
  // A row is lit as the active file or, for a directory, as the revealed one, so two rows can be
  // lit at once.
  const bool selected = (active && *active == e.path) || (e.is_dir && revealed_ == e.path);
  const bool hidden = is_hidden_entry(e.name, e.is_dir);
  // Selection is tested first, so a selected hidden entry gets the primary colour rather than the
  // muted one.
  const std::uint32_t colour = selected   ? p.text_primary
                               : hidden   ? p.text_muted
                               : e.is_dir ? p.text_primary
                                          : p.text_secondary;
  auto self = cx.weak_entity();
  // The id uses the path because names repeat across directories; the prefix keeps it apart from a
  // match row for the same file.
  auto box = ui::div()
                 .id("entry-" + e.path)
                 .role(ui::Role::Button)
                 .aria_label(e.name)
                 .m_x(ui::px(4))
                 .h(ui::px(28))
                 .flex_shrink_0()
                 .pl(ui::px(static_cast<float>(row.depth) * 14 + 6))
                 .pr(ui::px(8))
                 .gap(ui::px(5))
                 .rounded(6)
                 .relative()
                 .flex_row()
                 .items_center()
                 .overflow_hidden()
                 .cursor_pointer()
                 .text_size(ui::px(12.5f))
                 .text_color(ui::rgb(colour));
  if (selected)
    box = std::move(box).bg(ui::rgba(p.selected_fill));
  else
    box = std::move(box).hover([p](ui::Style& s) { s.background = ui::rgba(p.hover_fill); });
  // One guide per ancestor level. At depth 2 the row's left padding is 34 px and the guides stand
  // at 11 and 25 px, each within the 12 px chevron column of its level, which starts at 6 and 20
  // px.
  for (std::size_t level = 0; level < row.depth; ++level)
    box = std::move(box).child(ui::div()
                                   .absolute()
                                   .top(ui::px(0))
                                   .bottom(ui::px(0))
                                   .left(ui::px(static_cast<float>(level) * 14 + 11))
                                   .w(ui::px(1))
                                   .bg(ui::rgba(p.divider)));
  // Files get this box too, left empty, so their icons line up with those of sibling directories.
  auto chevron = ui::div().w(ui::px(12)).flex_shrink_0().text_color(ui::rgb(p.text_faint));
  if (e.is_dir)
    chevron = std::move(chevron).child(ui::sized_icon(
        icons::document(expanded ? icons::Icon::ChevronDown : icons::Icon::ChevronRight), 12));
  const auto visual = file_visual(e.name, e.is_dir, expanded, hidden);
  box = std::move(box)
            .child(std::move(chevron))
            .child(ui::sized_icon(icons::document(visual.icon), 14)
                       .flex_shrink_0()
                       .text_color(ui::rgb(tone_colour(visual.tone, p))))
            .child(ui::div().flex_1().min_w(ui::px(0)).whitespace_nowrap().text_ellipsis().child(
                ui::text(e.name)));
  // An entry with its own status never falls through to the dot, even if its number has no letter;
  // the dot is for directories found only in changed_dirs_.
  if (auto it = git_statuses_.find(e.path); it != git_statuses_.end()) {
    if (auto m = change_mark(it->second)) box = std::move(box).child(mark_element(p, *m));
  } else if (e.is_dir && changed_dirs_.contains(e.path)) {
    box = std::move(box).child(
        ui::div().size(ui::px(5)).rounded(3).flex_shrink_0().bg(ui::rgb(p.warning)));
  }
  // The handlers run after this call, when the row reference may be gone, so they capture copies
  // and a weak handle to the view.
  const std::string path = e.path;
  const bool is_dir = e.is_dir;
  return std::move(box)
      .on_click([self, path, is_dir, expanded](const ui::ClickEvent&, ui::Window&) {
        self.update([&](FilesView& v, Cx& cx) {
          if (!is_dir) return v.open_path(path, cx);
          v.revealed_.reset();  // the click picks this folder, not the revealed one
          // `expanded` is the state the row was drawn with, so the click reverses what the user
          // saw.
          if (expanded)
            v.collapse_directory(path, cx);
          else
            v.load_directory(path, cx);
          cx.notify();
        });
      })
      .on_mouse_down(ui::MouseButton::Right,
                     [self, path, is_dir](const ui::MouseDownEvent& ev, ui::Window& w) {
                       // The entry's menu only: no enclosing area's menu too.
                       w.stop_propagation();
                       // Only an event goes out, with the pointer's position; the handler leaves
                       // the selection and the revealed folder as they are.
                       self.update([&](FilesView&, Cx& cx) {
                         cx.emit(FilesEvent(EntryMenu{path, is_dir, ev.position.x, ev.position.y}));
                       });
                     });
}

// Matches are flat: no indentation, chevron or expansion, with the parent path on a second line
// telling equal names apart.
ui::Element FilesView::render_match_row(const protocol::FoundFile& match, Cx& cx) {
  const auto& p = theme::palette(cx.app());
  const auto active = active_relative_path();
  const bool selected = active && *active == match.path;
  const std::string name = file_name(match.path);
  const auto slash = match.path.rfind('/');
  // "src/ui/a.cpp" gives "src/ui"; a file in the project folder gives an empty parent and so a
  // single line of text.
  const std::string parent = slash == std::string::npos ? "" : match.path.substr(0, slash);
  // The two false arguments say neither directory nor expanded: a match is drawn as a file.
  const auto visual = file_visual(name, false, false, match_is_hidden(name));
  auto self = cx.weak_entity();
  auto texts =
      ui::div().flex_1().min_w(ui::px(0)).flex_col().child(ui::div()
                                                               .text_size(ui::px(12.5f))
                                                               .text_color(ui::rgb(p.text_primary))
                                                               .whitespace_nowrap()
                                                               .text_ellipsis()
                                                               .child(ui::text(name)));
  if (!parent.empty())
    texts = std::move(texts).child(ui::div()
                                       .text_size(ui::px(11))
                                       .text_color(ui::rgb(p.text_muted))
                                       .whitespace_nowrap()
                                       .text_ellipsis()
                                       .child(ui::text(parent)));
  // Unlike a tree row, the accessible label is the full path, as the name alone may be ambiguous
  // here.
  auto row = ui::div()
                 .id("match-" + match.path)
                 .role(ui::Role::Button)
                 .aria_label(match.path)
                 .m_x(ui::px(4))
                 .p_y(ui::px(5))
                 .p_x(ui::px(8))
                 .gap(ui::px(6))
                 .rounded(6)
                 .flex_shrink_0()
                 .flex_row()
                 .items_center()
                 .cursor_pointer()
                 .child(ui::sized_icon(icons::document(visual.icon), 14)
                            .flex_shrink_0()
                            .text_color(ui::rgb(tone_colour(visual.tone, p))))
                 .child(std::move(texts));
  if (selected)
    row = std::move(row).bg(ui::rgba(p.selected_fill));
  else
    row = std::move(row).hover([p](ui::Style& s) { s.background = ui::rgba(p.hover_fill); });
  if (auto it = git_statuses_.find(match.path); it != git_statuses_.end())
    if (auto m = change_mark(it->second)) row = std::move(row).child(mark_element(p, *m));
  const std::string path = match.path;
  return std::move(row)
      .on_click([self, path](const ui::ClickEvent&, ui::Window&) {
        self.update([&](FilesView& v, Cx& cx) { v.open_path(path, cx); });
      })
      .on_mouse_down(ui::MouseButton::Right,
                     [self, path](const ui::MouseDownEvent& ev, ui::Window& w) {
                       w.stop_propagation();
                       self.update([&](FilesView&, Cx& cx) {
                         // The false says the entry is not a directory.
                         cx.emit(FilesEvent(EntryMenu{path, false, ev.position.x, ev.position.y}));
                       });
                     });
}

}  // namespace tarv::app::files
