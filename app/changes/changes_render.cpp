// The changes panel as drawn: the scope buttons and controls, the summary,
// then one message for the state, or the file list, the diff of the chosen
// file, the note composer and the folder's notes.

#include <fmt/format.h>

#include "changes/changes_view.hpp"
#include "icons/icons.hpp"
#include "keymap/key_map.hpp"
#include "keymap/overrides.hpp"
#include "tarv/client/refusal_messages.hpp"
#include "tarv/ui/uniform_list.hpp"
#include "widgets/buttons.hpp"
#include "widgets/hover_tip.hpp"

namespace tarv::app::changes {

namespace {

// The uniform list places rows by this height alone, so the 20 px heights written out in
// `render_row` and `render_side` must change together with it.
constexpr float diff_row_height = 20;

ui::Element note(const theme::Palette& p, std::string text) {
  return ui::div()
      .id("changes-message")
      .p(ui::px(12))
      .text_size(ui::px(12.5f))
      .text_color(ui::rgb(p.text_muted))
      .child(ui::text(std::move(text)));
}

// Both counts must be present for numbers to be drawn; if either is missing the file is labelled
// binary. A zero side is left out: 3 and 0 draw only "+3", and 0 and 0 draw an empty row.
ui::Element counts(const theme::Palette& p, std::optional<std::uint64_t> added,
                   std::optional<std::uint64_t> removed) {
  auto row = ui::div().flex_row().flex_shrink_0().gap(ui::rems(0.25f)).text_size(ui::px(11.5f));
  if (!added || !removed)
    return std::move(row).child(
        ui::div().text_color(ui::rgb(p.text_faint)).child(ui::text("二进制")));
  if (*added > 0)
    row = std::move(row).child(
        ui::div().text_color(ui::rgb(p.success)).child(ui::text(fmt::format("+{}", *added))));
  if (*removed > 0)
    row = std::move(row).child(
        ui::div().text_color(ui::rgb(p.failure)).child(ui::text(fmt::format("−{}", *removed))));
  return row;
}

// The composer and the notes bar: blocks under the diff.
ui::Element bottom_block(const theme::Palette& p, std::string id, float gap) {
  return ui::div()
      .id(std::move(id))
      .flex_col()
      .flex_shrink_0()
      .p(ui::px(10))
      .gap(ui::rems(gap))
      .border_t(1)
      .border_color(ui::rgba(p.divider));
}

// Cuts at the last slash, which lands in neither half: "src/ui/a.cpp" gives "src/ui" and "a.cpp".
// A path with no slash gives an empty folder and the whole path as the name.
std::pair<std::string, std::string> split(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {"", std::string(path)};
  return {std::string(path.substr(0, slash)), std::string(path.substr(slash + 1))};
}

// The two pointers refer to string literals, so a copy of this struct stays valid for as long as
// the program runs.
struct KindLook {
  const char* letter;
  std::uint32_t colour;
  const char* word;
};

// `untracked` changes only the wording of an added file; its letter and colour stay those of any
// other addition.
KindLook look(const protocol::ChangedFile& f, const theme::Palette& p) {
  switch (f.kind) {
    case protocol::ChangeKind::Added:
      return {"A", p.success, f.untracked ? "新文件（Git 还没跟踪）" : "新增"};
    case protocol::ChangeKind::Modified: return {"M", p.warning, "修改"};
    case protocol::ChangeKind::Deleted: return {"D", p.failure, "删除"};
    case protocol::ChangeKind::Renamed: return {"R", p.text_muted, "重命名"};
    case protocol::ChangeKind::Conflicted: return {"U", p.danger, "合并冲突"};
  }
  // Reached only by a value outside the listed kinds, which is drawn as a modification. The switch
  // has no default, so a compiler that warns about unhandled enumerators can point out a newly
  // added kind.
  return {"M", p.warning, "修改"};
}

// An empty `tip` leaves the button without a tooltip. `selected` only changes the fill, so the
// caller decides on each draw which control counts as chosen.
ui::Element text_control(const theme::Palette& p, std::string label, std::string id,
                         std::string tip, bool selected = false) {
  auto e =
      ui::text_button(p, std::move(label), std::move(id)).text_color(ui::rgb(p.text_secondary));
  if (selected) e = std::move(e).bg(ui::rgba(p.selected_fill));
  if (!tip.empty()) e = std::move(e).tooltip(ui::tip(std::move(tip), p));
  return e;
}

}  // namespace

// The header is drawn in every state, so the scope can still be changed while a list is loading or
// has failed. The summary line needs a ready list, and `render_body` picks what fills the rest.
ui::Element ChangesView::render(ui::Window& w, Cx& cx) {
  const auto& p = theme::palette(cx.app());
  auto head = ui::div()
                  .flex_col()
                  .flex_shrink_0()
                  .border_b(1)
                  .border_color(ui::rgba(p.divider))
                  .child(render_header(cx));
  if (const auto* l = ready_list()) {
    auto line = ui::div()
                    .h(ui::px(24))
                    .p_x(ui::px(12))
                    .flex_row()
                    .items_center()
                    .gap(ui::rems(0.5f))
                    .text_size(ui::px(12));
    // The turn scope is labelled with the session's title and the other scopes with the branch.
    // Either can be absent, and then the line has no label at all.
    std::optional<std::string> label =
        scope_ == Scope::Turn ? (turn_ ? std::optional(turn_->title) : std::nullopt) : l->branch;
    if (label)
      line = std::move(line).child(ui::div()
                                       .id("changes-summary-label")
                                       .flex_shrink()
                                       .min_w(ui::px(0))
                                       .whitespace_nowrap()
                                       .text_ellipsis()
                                       .text_color(ui::rgb(p.text_muted))
                                       .child(ui::text(*label)));
    // With no files the count and totals are left out, since the body already says that nothing
    // changed.
    if (!l->files.empty())
      line = std::move(line)
                 .child(ui::div()
                            .flex_shrink_0()
                            .text_color(ui::rgb(p.text_secondary))
                            .child(ui::text(fmt::format("{} 个文件", l->files.size()))))
                 .child(counts(p, l->added, l->removed));
    head = std::move(head).child(std::move(line));
  }
  // The zero minimum height lets the body shrink below the height of its content. Without it a
  // long list or diff would push the panel taller instead of scrolling inside it.
  return ui::div()
      .id("changes-panel")
      .size_full()
      .flex_col()
      .text_color(ui::rgb(p.text_primary))
      .child(std::move(head))
      .child(ui::div().flex_1().min_h(ui::px(0)).flex_col().child(render_body(w, cx)));
}

ui::Element ChangesView::render_header(Cx& cx) {
  const auto& p = theme::palette(cx.app());
  // The click handlers hold the view weakly, so the elements drawn here do not keep it alive.
  auto self = cx.weak_entity();
  auto row = ui::div().h(ui::px(36)).p_x(ui::px(10)).flex_row().items_center().gap(ui::rems(0.25f));
  struct Button {
    Scope scope;
    std::string label, tip;
  };
  // The label is also the end of the button's element id, so two scopes must not share one label.
  std::vector<Button> buttons{
      {Scope::Uncommitted, "未提交", "和上一次提交比"},
      {Scope::Turn, "本轮", "这个会话最近一轮改了什么（Git 仓库或普通文件夹都可以）"}};
  // The comparison with the starting point is offered only when `base_` is set, because its
  // tooltip names that base.
  if (base_)
    buttons.push_back(
        {Scope::Base, "和起点比",
         fmt::format("这个副本从 {} 分出来以后的全部改动，已提交的和没提交的都算", *base_)});
  // `buttons` is local to this call, so each handler copies its scope instead of referring to the
  // loop's `b`.
  for (const auto& b : buttons)
    row = std::move(row).child(
        text_control(p, b.label, "changes-scope-" + b.label, b.tip, b.scope == scope_)
            .on_click([self, scope = b.scope](const ui::ClickEvent&, ui::Window&) {
              self.update([&](ChangesView& v, Cx& cx) { v.choose_scope(scope, cx); });
            }));
  return std::move(row)
      .child(ui::div().flex_1())
      .child(text_control(p, side_by_side_ ? "改为行内" : "改为并排", "changes-layout",
                          side_by_side_ ? "改为一栏显示，删除和新增上下排"
                                        : "改为左右并排：左边是上次提交，右边是现在")
                 .on_click([self](const ui::ClickEvent&, ui::Window&) {
                   self.update([](ChangesView& v, Cx& cx) {
                     // Flipping the flag is enough: the layout is part of the key in
                     // `render_diff_pane`, so the next draw builds the rows again from the diff
                     // already loaded, with no new read.
                     v.side_by_side_ = !v.side_by_side_;
                     cx.notify();
                   });
                 }))
      .child(
          ui::icon_button(p, icons::document(icons::Icon::Sync), "changes-refresh", "重新读取改动")
              .size(ui::px(24))
              .on_click([self](const ui::ClickEvent&, ui::Window&) {
                self.update([](ChangesView& v, Cx& cx) { v.refresh(cx); });
              }))
      .child(ui::div().w(ui::px(1)).h(ui::px(14)).m_x(ui::px(2)).bg(ui::rgba(p.divider)))
      .child(ui::icon_button(
                 p, icons::document(icons::Icon::PanelRightClose), "changes-close-panel",
                 keymap::titled("收起改动面板", keymap::current(cx.app()), "toggle-changes"))
                 .size(ui::px(24))
                 .on_click([self](const ui::ClickEvent&, ui::Window&) {
                   // The view does not hide itself; it only emits the event, and whoever listens
                   // closes the panel.
                   self.update([](ChangesView&, Cx& cx) { cx.emit(ChangesEvent(Close{})); });
                 }));
}

// The checks go from the least known to the most: no answer yet, an answer that is only text, a
// list whose state rules out a comparison, a ready list with no files, and last the real content.
// Each step relies on the earlier ones having returned.
ui::Element ChangesView::render_body(ui::Window& w, Cx& cx) {
  const auto& p = theme::palette(cx.app());
  if (!list_) {
    // Without a session the turn scope has nothing to read, so it says that instead of showing the
    // loading message.
    if (scope_ == Scope::Turn && !turn_)
      return note(p,
                  "这个项目里没有 Agent 会话。打开一个 Agent 会话后，这里显示它这一轮改了什么。");
    return note(p, "正在读取改动…");
  }
  // A refused folder only says so: the permission belongs to the user's
  // own file manager, so no button is drawn that could not act.
  if (const auto* text = std::get_if<std::string>(&*list_)) return note(p, *text);
  // The text alternative has returned above, so this `get` finds the list. On the wrong
  // alternative it would throw.
  const auto& l = std::get<protocol::ChangeList>(*list_);
  switch (l.state) {
    case protocol::ChangesState::GitMissing:
      return note(p, "没有找到 git，看不到改动对比。可以在终端运行 sudo apt install git 安装。");
    case protocol::ChangesState::NoTurn:
      // The turn can be unset while a list is held, so a general word stands in for the title.
      return note(
          p,
          fmt::format("「{}」还没有可以对比的一轮：TARV 在每轮开始前记下文件，下一轮开始后就能看。",
                      turn_ ? turn_->title : std::string("这个会话")));
    case protocol::ChangesState::NotRepository:
      return note(p,
                  "这个文件夹不是 Git 仓库，无法按 Git 对比；点上方「本轮」可直接查看 AI "
                  "助手这一轮改过的文件，或去「项目文件」浏览全部文件。");
    case protocol::ChangesState::Ready: break;
  }
  // An empty list means something different in each scope. `no_commits` matters only for
  // uncommitted changes, where it tells an empty repository from one with nothing to commit.
  if (l.files.empty()) {
    if (scope_ == Scope::Turn) return note(p, "这一轮还没有改动文件。");
    if (scope_ == Scope::Base) return note(p, "这个副本和起点还没有区别。");
    return note(p, l.no_commits ? "这个仓库还没有任何文件。" : "没有未提交的改动。");
  }
  return render_content(l, w, cx);
}

// Expects a ready list with at least one file, as `render_body` ensures. The file list sits on
// top, the diff takes the height that is left, and the composer and notes bar are added below when
// they have something to show.
ui::Element ChangesView::render_content(const protocol::ChangeList& l, ui::Window& w, Cx& cx) {
  const auto& p = theme::palette(cx.app());
  auto self = cx.weak_entity();
  auto rows = ui::div().flex_col().p_y(ui::rems(0.25f));
  // Every file gets its row on every draw, unlike the diff below, whose list asks only for a range
  // of rows. Work added in this loop is therefore paid once per listed file per frame.
  for (std::size_t i = 0; i < l.files.size(); ++i) {
    const auto& f = l.files[i];
    const auto k = look(f, p);
    // "src/ui/a.cpp" is drawn as "a.cpp" followed by a faint "src/ui". The name may not shrink and
    // the folder may, so in a narrow panel the folder is shortened first.
    const auto [dir, name] = split(f.path);
    // A file with an old path shows both, as in "重命名：a.cpp → b.cpp"; the others show only the
    // current one.
    const std::string tip = f.old_path ? fmt::format("{}：{} → {}", k.word, *f.old_path, f.path)
                                       : fmt::format("{}：{}", k.word, f.path);
    auto row =
        ui::div()
            .id(ui::ElementId("change", static_cast<std::int64_t>(i)))
            .role(ui::Role::Button)
            .aria_label(f.path)
            .h(ui::px(24))
            .flex_shrink_0()
            .p_x(ui::px(12))
            .flex_row()
            .items_center()
            .gap(ui::rems(0.5f))
            .cursor_pointer()
            .tooltip(ui::tip(tip, p))
            .child(ui::div()
                       .w(ui::px(12))
                       .flex_shrink_0()
                       .font_weight(600)
                       .text_size(ui::px(11))
                       .text_color(ui::rgb(k.colour))
                       .child(ui::text(k.letter)))
            .child(ui::div()
                       .flex_1()
                       .min_w(ui::px(0))
                       .overflow_hidden()
                       .flex_row()
                       .gap(ui::rems(0.25f))
                       .text_size(ui::px(12.5f))
                       .child(ui::div().flex_shrink_0().whitespace_nowrap().child(ui::text(name)))
                       .child(ui::div()
                                  .min_w(ui::px(0))
                                  .whitespace_nowrap()
                                  .text_ellipsis()
                                  .text_color(ui::rgb(p.text_faint))
                                  .child(ui::text(dir))))
            .child(counts(p, f.added, f.removed))
            .on_click([self, f](const ui::ClickEvent&, ui::Window&) {
              // `f` is the handler's own copy, so the click still has a whole file entry if the
              // list has been replaced since this draw.
              self.update([&](ChangesView& v, Cx& cx) { v.open(f, cx); });
            });
    // The match is by path and not by index, so the highlight stays with its file when a new list
    // has it in another place. The selected row gets no hover fill, which would hide its own.
    if (selected_ && selected_->path == f.path)
      row = std::move(row).bg(ui::rgba(p.selected_fill));
    else
      row = std::move(row).hover([p](ui::Style& s) { s.background = ui::rgba(p.hover_fill); });
    rows = std::move(rows).child(std::move(row));
  }
  // The number is how many files are listed, not how many changed; the full count is not known
  // here.
  if (l.truncated)
    rows = std::move(rows).child(
        note(p, fmt::format("改动太多，只列出前 {} 个文件。", l.files.size())));
  if (l.no_commits)
    rows = std::move(rows).child(note(p, "这个仓库还没有提交过，所有文件都算新增。"));
  // The file list may take at most 40 percent of the height and scrolls beyond that, so a long
  // list cannot squeeze out the diff. Its scroll handle is a member, which keeps the position from
  // one draw to the next.
  auto content = ui::div()
                     .flex_1()
                     .min_h(ui::px(0))
                     .flex_col()
                     .child(ui::div()
                                .id("changes-list")
                                .max_h(ui::percent(40))
                                .flex_shrink_0()
                                .overflow_y_scroll()
                                .track_scroll(list_scroll_)
                                .border_b(1)
                                .border_color(ui::rgba(p.divider))
                                .child(std::move(rows)))
                     .child(ui::div().flex_1().min_h(ui::px(0)).pb(ui::px(8)).flex_col().child(
                         render_diff_pane(cx)));
  // `render_composer` dereferences both the range and the selected file without checking, so this
  // condition must keep testing both.
  if (range_ && selected_) content = std::move(content).child(render_composer(w, cx));
  // The notes belong to the folder, so their bar is shown even when no file is selected.
  if (!folder_notes().empty()) content = std::move(content).child(render_notes_bar(cx));
  return content;
}

// Follows the same order as `render_body`: no file chosen, diff not here yet, text in place of a
// diff, then the cases without lines, and only then the rows.
ui::Element ChangesView::render_diff_pane(Cx& cx) {
  const auto& p = theme::palette(cx.app());
  if (!selected_) return note(p, "选一个文件看它改了什么。");
  if (!diff_) return note(p, "正在读取对比…");
  if (const auto* text = std::get_if<std::string>(&*diff_)) return note(p, *text);
  const auto& d = std::get<protocol::FileDiff>(*diff_);
  if (d.binary) return note(p, "二进制文件已改动，不显示内容。");
  // A diff without lines does not say why it has none, so the reason is taken from the kind of the
  // selected file.
  if (d.lines.empty()) {
    if (selected_->kind == protocol::ChangeKind::Deleted)
      return note(p, "文件已删除，原来是空的。");
    if (selected_->kind == protocol::ChangeKind::Renamed)
      return note(p, "只改了文件名，内容没变。");
    return note(p, "没有可显示的文字改动（可能只改了权限或换行）。");
  }
  // The rows of a long diff are laid out once per diff and layout, not on
  // every frame of a scroll.
  const RowsKey key{diff_generation_, d.lines.data(), d.lines.size(), side_by_side_};
  if (!rows_ || rows_key_ != key) {
    // The rows refer to lines by index and hold none of the text drawn for them, so rows kept past
    // a change of diff would show the wrong lines.
    rows_ = std::make_shared<const std::vector<DiffRow>>(diff_body(d.lines, side_by_side_));
    rows_key_ = key;
  }
  // The list's callback holds its own share of the rows, so they stay alive even if `rows_` is
  // replaced before it runs.
  auto rows = rows_;
  // A cut diff gets one more row for the notice: 500 rows make a count of 501, and index 500 is
  // the notice.
  const std::size_t count = rows->size() + (d.truncated ? 1 : 0);
  auto self = cx.weak_entity();
  const bool truncated = d.truncated;
  // The list asks for a half-open range, `first` included and `last` not, so only those rows are
  // turned into elements. The palette is captured by copy because the reference in this method
  // ends with the call.
  return ui::uniform_list("changes-diff", count, diff_row_height, diff_scroll_,
                          [self, rows, truncated, p](std::size_t first, std::size_t last) {
                            std::vector<ui::Element> out;
                            self.update([&](ChangesView& v, Cx& cx) {
                              for (std::size_t i = first; i < last; ++i) {
                                if (i < rows->size())
                                  out.push_back(v.render_row((*rows)[i], cx));
                                else if (truncated)
                                  out.push_back(note(p, "文件太长，只显示了前面一部分。"));
                              }
                            });
                            return out;
                          })
      .size_full();
}

// Looks the diff up again and checks each index against it, because the row comes from a cache and
// the loaded diff may be gone or shorter by now. A full row that no longer fits draws as an empty
// element.
ui::Element ChangesView::render_row(const DiffRow& row, Cx& cx) {
  const auto& p = theme::palette(cx.app());
  const auto* d = loaded_diff();
  if (row.full) {
    if (!d || row.index >= d->lines.size()) return ui::div();
    return ui::div().w_full().child(render_side(row.index, 0, cx));
  }
  // A side without a line gets a filled block of the same height, which keeps the two halves
  // level. The zero basis makes both halves equally wide however long their text is.
  const auto half = [&](std::optional<std::size_t> index, int column) {
    auto h = ui::div().flex_1().flex_basis(ui::px(0)).min_w(ui::px(0)).overflow_hidden();
    if (index && d && *index < d->lines.size())
      return std::move(h).child(render_side(*index, column, cx));
    return std::move(h).child(ui::div().w_full().h(ui::px(20)).bg(ui::rgba(p.subtle_fill)));
  };
  return ui::div()
      .w_full()
      .flex_row()
      .child(half(row.left, 1))
      .child(ui::div().w(ui::px(1)).h(ui::px(20)).bg(ui::rgba(p.divider)))
      .child(half(row.right, 2));
}

// Column 0 is a full-width row with both line numbers, 1 the old side and 2 the new side. The
// loaded diff must exist and contain `index`; `render_row` checks both before calling.
ui::Element ChangesView::render_side(std::size_t index, int column, Cx& cx) {
  const auto& p = theme::palette(cx.app());
  const auto& line = loaded_diff()->lines[index];
  auto self = cx.weak_entity();
  auto cell =
      ui::div()
          .id(ui::ElementId(
              "diff-line", static_cast<std::int64_t>(index * 3 + static_cast<std::size_t>(column))))
          .w_full()  // the line's colour spans its column, not only its text
          .h(ui::px(20))
          .flex_row()
          .items_center()
          .font_family("Menlo")
          .text_size(ui::px(12))
          .whitespace_nowrap()
          .overflow_hidden();
  const bool hunk = line.kind == DiffLineKind::Hunk;
  if (line.kind == DiffLineKind::Added)
    cell = std::move(cell).bg(ui::rgba(theme::tint(p.success, 0x22)));
  if (line.kind == DiffLineKind::Removed)
    cell = std::move(cell).bg(ui::rgba(theme::tint(p.failure, 0x22)));
  if (hunk) cell = std::move(cell).bg(ui::rgba(p.subtle_fill));
  if (range_ && index >= std::min(range_->first, range_->second) &&
      index <= std::max(range_->first, range_->second))
    cell = std::move(cell).bg(ui::rgba(theme::tint(p.accent, 0x40)));
  // A hunk heading takes no click, so a range cannot start or end on one, though it is coloured
  // when it lies inside one.
  if (!hunk)
    cell = std::move(cell).cursor_pointer().on_click(
        [self, index](const ui::ClickEvent& e, ui::Window& w) {
          self.update(
              [&](ChangesView& v, Cx& cx) { v.choose_line(index, e.up.modifiers.shift, w, cx); });
        });
  const auto number = [&](std::optional<std::uint32_t> n, int side) {
    auto e = ui::div()
                 .id(ui::ElementId("line-number", static_cast<std::int64_t>(
                                                      index * 2 + static_cast<std::size_t>(side))))
                 .w(ui::px(40))
                 .flex_shrink_0()
                 .pr(ui::px(6))
                 .flex_row()
                 .justify_end()
                 .text_color(ui::rgb(p.text_faint))
                 .child(ui::text(n ? std::to_string(*n) : std::string()));
    // Only the new number is a link, because an old number counts lines in the earlier text and
    // may point elsewhere in the file as it is now.
    if (side == 1 && n && selected_) {
      // Path and number are copied out, since the selection and the diff can both change before
      // the click.
      const std::string path = selected_->path;
      const std::uint32_t at = *n;
      e = std::move(e)
              .cursor_pointer()
              .tooltip(ui::tip("在项目文件里打开这一行", p))
              .hover([p](ui::Style& s) { s.text.color = ui::rgb(p.accent); })
              .on_click([self, path, at](const ui::ClickEvent&, ui::Window& w) {
                // The number lies inside the cell, which has a click handler of its own. Without
                // this the same click would also choose the line for a note.
                w.stop_propagation();
                self.update([&](ChangesView&, Cx& cx) {
                  cx.emit(ChangesEvent(OpenFile{at, path}));
                });
              });
    }
    return e;
  };
  // In a full row both numbers appear, old before new; in a half row only the one for its side.
  if (column == 0 || column == 1) cell = std::move(cell).child(number(line.old, 0));
  if (column == 0 || column == 2) cell = std::move(cell).child(number(line.new_, 1));
  // The removal mark is the minus sign that `counts` also uses, not a hyphen. Other lines get a
  // space.
  const char* mark = line.kind == DiffLineKind::Added     ? "+"
                     : line.kind == DiffLineKind::Removed ? "−"
                                                          : " ";
  // The text is clipped and never wrapped, because a second line would not fit the fixed row
  // height the list relies on.
  return std::move(cell)
      .child(ui::div()
                 .w(ui::px(14))
                 .flex_shrink_0()
                 .flex_row()
                 .justify_center()
                 .text_color(ui::rgb(p.text_muted))
                 .child(ui::text(mark)))
      .child(ui::div()
                 .flex_1()
                 .min_w(ui::px(0))
                 .overflow_hidden()
                 .text_color(ui::rgb(hunk ? p.text_secondary : p.text_primary))
                 .child(ui::text(expand_tabs(line.text))));
}

// Needs `range_`, `selected_` and `note_input_` to be set. The label is worked out again on each
// draw, so it follows the range as it grows or moves.
ui::Element ChangesView::render_composer(ui::Window& w, Cx& cx) {
  const auto& p = theme::palette(cx.app());
  auto self = cx.weak_entity();
  std::string label;
  // The test for lines also protects the `size() - 1` below, which would wrap to a huge number for
  // an empty diff.
  if (const auto* d = loaded_diff(); d && !d->lines.empty()) {
    const std::size_t lo = std::min(range_->first, range_->second);
    std::size_t hi = std::max(range_->first, range_->second);
    // The range may reach past the end of the loaded diff. With 10 lines, 8 to 12 becomes 8 to 9,
    // while 12 to 14 ends up with `hi` 9 below `lo` 12 and leaves the label empty.
    hi = std::min(hi, d->lines.size() - 1);
    if (lo <= hi)
      label = lines_label(
          std::vector<DiffLine>(d->lines.begin() + static_cast<std::ptrdiff_t>(lo),
                                d->lines.begin() + static_cast<std::ptrdiff_t>(hi) + 1));
  }
  return bottom_block(p, "note-composer", 0.375f)
      .child(ui::div()
                 .flex_row()
                 .items_center()
                 .gap(ui::rems(0.5f))
                 .text_size(ui::px(12))
                 .text_color(ui::rgb(p.text_muted))
                 .child(ui::text(fmt::format("批注 {} {}", selected_->path, label)))
                 .child(ui::div().flex_1())
                 .child(ui::text_button(p, "取消", "note-cancel")
                            .on_click([self](const ui::ClickEvent&, ui::Window&) {
                              self.update([](ChangesView& v, Cx& cx) {
                                // Clearing the range is what closes the composer, since
                                // `render_content` draws it only while there is one. The input
                                // itself is not touched here.
                                v.range_.reset();
                                cx.notify();
                              });
                            })))
      .child(ui::view(*note_input_, w));
}

// Draws one heading row with the actions for all notes, then one row per note. The reference to
// the notes serves this draw only; the handlers go back to the view when they are clicked.
ui::Element ChangesView::render_notes_bar(Cx& cx) {
  const auto& p = theme::palette(cx.app());
  auto self = cx.weak_entity();
  const auto& notes = folder_notes();
  auto bar =
      bottom_block(p, "notes-bar", 0.25f)
          .child(ui::div()
                     .flex_row()
                     .items_center()
                     .gap(ui::rems(0.5f))
                     .child(ui::div()
                                .text_size(ui::px(12.5f))
                                .font_weight(600)
                                .child(ui::text(fmt::format("{} 条批注", notes.size()))))
                     .child(ui::div().flex_1())
                     .child(ui::text_button(p, "清空", "notes-clear")
                                .on_click([self](const ui::ClickEvent&, ui::Window&) {
                                  self.update([](ChangesView& v, Cx& cx) { v.clear_notes(cx); });
                                }))
                     .child(ui::primary_button(p, icons::document(icons::Icon::Paste),
                                               "发给 Agent…", "notes-send")
                                .on_click([self](const ui::ClickEvent& e, ui::Window&) {
                                  self.update([&](ChangesView& v, Cx& cx) {
                                    // The text is put together at the moment of the click, from
                                    // the notes as they are then. Nothing is sent from here: the
                                    // event carries the pointer's position and the text to whoever
                                    // opens the menu.
                                    cx.emit(ChangesEvent(
                                        SelectionMenu{e.up.position.x, e.up.position.y,
                                                      notes_material(v.folder_notes())}));
                                  });
                                })));
  // A note is known only by its place in the list. Removing note 1 of 0, 1, 2 moves the last one
  // to place 1, so the rows have to be drawn again after a removal for the buttons to match.
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const auto& n = notes[i];
    // Only the file name and the lines are shown before the text. They keep their width, and a
    // long note is cut with an ellipsis so that the remove button stays in view.
    bar = std::move(bar).child(
        ui::div()
            .flex_row()
            .items_center()
            .gap(ui::rems(0.5f))
            .text_size(ui::px(12))
            .child(ui::div()
                       .flex_shrink_0()
                       .text_color(ui::rgb(p.text_muted))
                       .child(ui::text(fmt::format("{} {}", split(n.path).second, n.lines))))
            .child(ui::div().flex_1().min_w(ui::px(0)).whitespace_nowrap().text_ellipsis().child(
                ui::text(n.text)))
            .child(ui::icon_button(p, icons::document(icons::Icon::Close),
                                   ui::ElementId("note-remove", static_cast<std::int64_t>(i)),
                                   "删掉这条批注")
                       .size(ui::px(20))
                       .on_click([self, i](const ui::ClickEvent&, ui::Window&) {
                         self.update([&](ChangesView& v, Cx& cx) { v.remove_note(i, cx); });
                       })));
  }
  return bar;
}

}  // namespace tarv::app::changes
