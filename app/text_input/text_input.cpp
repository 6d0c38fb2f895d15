/*
 * Turns keys, pointer events, menu actions and clipboard text into changes of one shared Buffer,
 * whose anchor and cursor are byte offsets. Insertions and non-empty deletions pass through
 * apply(), which checks the budget, records an undo step, splices the text and emits Changed; undo
 * and redo replay such steps through revert(). Caret moves set reveal_cursor or reveal_line and
 * leave the scrolling to the next layout. While the buffer has a marked range, key() and
 * edit_action() do nothing, because the input method owns the text then.
 */
#include "text_input/text_input.hpp"

#include <algorithm>

#include "tarv/ui/window.hpp"
#include "text_input/segmentation.hpp"

namespace tarv::input {

namespace {

// Line breaks never enter a single-line input: each CR and LF becomes a
// space, so a pasted line end cannot act as a confirmation.
std::string one_line(std::string_view text) {
  // The replacement is byte for byte, so the length stays the same and "a\r\nb" becomes a, two
  // spaces and b.
  std::string out(text);
  std::replace_if(
      out.begin(), out.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return out;
}

// Counts in the bytes before end, which must not exceed the text's size. Adding one gives the
// 1-based line number of the offset end.
std::size_t count_line_feeds(std::string_view text, std::size_t end) {
  return std::size_t(std::count(text.begin(), text.begin() + std::ptrdiff_t(end), '\n'));
}

}  // namespace

TextInput::TextInput(std::string text, std::string placeholder_text, bool multi, ui::App& app)
    : placeholder(std::move(placeholder_text)),
      focus_handle(app.focus_handle()),
      buffer(std::make_shared<Buffer>()),
      multiline(multi),
      wrap(multi) {
  buffer->text = std::move(text);
  // A single-line field starts with its caret after the text, ready for more typing; an editor
  // keeps the buffer's initial caret.
  if (!multiline) buffer->anchor = buffer->cursor = buffer->text.size();
}

void TextInput::set_text(std::string_view text, Cx& cx) {
  // Setting the text it already has keeps the caret, the composition and the undo history, so an
  // owner can pass its value again without disturbing the user.
  if (buffer->text != text) {
    buffer->text.assign(text);
    buffer->changed(multiline ? 0 : buffer->text.size());
    // The composition's origin and the undo steps hold byte offsets into the replaced text, so
    // neither may outlive it.
    composing_.reset();
    history_.clear();
  }
  cx.notify();
}

void TextInput::set_placeholder(std::string text, Cx& cx) {
  placeholder = std::move(text);
  cx.notify();
}

void TextInput::edited(Cx& cx) {
  cx.emit(InputEvent{InputEvent::Kind::Changed, buffer->text});
  cx.notify();
}

void TextInput::reject(Cx& cx) {
  cx.emit(InputEvent{InputEvent::Kind::Rejected, std::string(kBudgetRefusal)});
}

// The shared path for edits. The budget is counted in bytes on the size after the edit, and a
// refusal returns before anything has changed, so the text, the selection and a running
// composition all stay.
bool TextInput::apply(ByteRange range, std::string_view with, EditKind kind, Cx& cx) {
  Buffer& b = *buffer;
  // The end is cut to the text first and the start to the end, which keeps start <= end <= size
  // and the subtraction in range.size() from wrapping round.
  range.end = std::min(range.end, b.text.size());
  range.start = std::min(range.start, range.end);
  if (b.text.size() - range.size() + with.size() > budget()) {
    reject(cx);
    return false;
  }
  // The step copies the old bytes and the caret now, because the splice below overwrites both.
  Edit step{range.start,       b.text.substr(range.start, range.size()),
            std::string(with), b.anchor,
            b.cursor,          kind};
  if (composing_) {
    // The composition's text was never a step of its own: the step is what
    // the composition replaced, turned into what it committed.
    step.start = composing_->start;
    // With c of "abc" selected, composing "zhong" and committing 中 would otherwise record "zhong"
    // as the removed text. Taking the origin's "c" instead makes one undo return to "abc".
    step.removed = std::move(composing_->removed);
    step.anchor_before = composing_->anchor;
    step.cursor_before = composing_->cursor;
    step.kind = EditKind::Other;
    composing_.reset();
  }
  b.splice(range.start, range.end, with);
  // A cancelled composition over a bare caret changed nothing to undo.
  if (!step.removed.empty() || !step.inserted.empty()) history_.record(std::move(step));
  edited(cx);
  return true;
}

void TextInput::insert(std::string_view text, Cx& cx) {
  if (read_only) return;
  std::string t = multiline ? std::string(text) : one_line(text);
  // A running composition is replaced before the selection is considered, so committed text takes
  // the place of the marked text.
  ByteRange target = buffer->marked ? *buffer->marked : buffer->selection();
  // Four bytes is the longest UTF-8 character, so one typed character counts as typing, as do the
  // four spaces of Tab. Line feeds, longer text and replaced ranges are recorded as Other.
  bool typing = t.size() <= 4 && t.find('\n') == std::string::npos && target.size() == 0;
  apply(target, t, typing ? EditKind::Typing : EditKind::Other, cx);
}

std::optional<Selection> TextInput::selection() const {
  const Buffer& b = *buffer;
  ByteRange s = b.selection();
  if (s.start == s.end || s.end > b.text.size()) return std::nullopt;
  std::string_view t = b.text;
  Selection out;
  out.text = b.text.substr(s.start, s.size());
  out.first_line = std::uint32_t(1 + count_line_feeds(t, s.start));
  std::size_t last_end = t[s.end - 1] == '\n' ? std::max(s.start, s.end - 1) : s.end;
  out.last_line = std::uint32_t(1 + count_line_feeds(t, last_end));
  return out;
}

void TextInput::go_to_line(std::uint32_t n, Cx& cx) {
  Buffer& b = *buffer;
  std::string_view t = b.text;
  std::size_t start = 0;
  if (n > 1) {
    std::size_t seen = 0, pos = 0, last_after = 0;
    while (seen < n - 1) {
      std::size_t lf = t.find('\n', pos);
      if (lf == std::string_view::npos) break;
      ++seen;
      last_after = lf + 1;
      pos = lf + 1;
    }
    start = seen == 0 ? 0 : last_after;
  }
  std::size_t end = t.find('\n', start);
  if (end == std::string_view::npos) end = t.size();
  b.anchor = start;
  b.cursor = end;
  b.goal_column.reset();
  b.marked.reset();
  // reveal_line is what makes layout put the line a third of the way down, and layout obeys it
  // even when the input has no focus.
  b.reveal_cursor = b.reveal_line = true;
  history_.seal();
  cx.notify();
}

void TextInput::set_wrap(bool on, Cx& cx) {
  // Wrapping cannot be switched on for a single-line input; the request is treated as off.
  bool value = on && multiline;
  if (value == wrap) {
    if (value) cx.notify();
    return;
  }
  wrap = value;
  // The measured rows belong to the other mode, so their key is made invalid before the next
  // layout.
  buffer->metrics_key.mode = MetricsMode::Invalid;
  buffer->reveal_cursor = true;
  if (wrap && scroll.offset().x != 0) scroll.set_offset({0, scroll.offset().y});
  cx.notify();
}

void TextInput::focus(ui::Window& w) {
  focus_handle.focus(w);
  buffer->reveal_cursor = true;
}

void TextInput::select_all() {
  buffer->anchor = 0;
  buffer->cursor = buffer->text.size();
}

void TextInput::copy(Cx& cx) const {
  ByteRange s = buffer->selection();
  // With nothing selected the clipboard keeps what it holds.
  if (s.size() > 0) cx.app().write_to_clipboard(buffer->text.substr(s.start, s.size()));
}

void TextInput::paste(Cx& cx) {
  // Pasting goes through insert(), so read-only, the budget and the single-line rule apply to the
  // clipboard as to typing.
  if (auto clip = cx.app().read_from_clipboard(); clip && !clip->empty()) insert(*clip, cx);
}

void TextInput::edit_action(EditAction action, ui::Window& w, Cx& cx) {
  if (buffer->marked) return;  // the input method's while it composes
  switch (action) {
    // Copying changes nothing in the input, so it returns before the reveal, the seal, the focus
    // change and the repaint that the other entries need.
    case EditAction::Copy: return copy(cx);
    case EditAction::Paste: paste(cx); break;
    case EditAction::SelectAll: select_all(); break;
  }
  buffer->reveal_cursor = true;
  buffer->goal_column.reset();
  history_.seal();
  focus_handle.focus(w);
  cx.notify();
}

void TextInput::move_to(std::size_t target, bool extend) {
  buffer->cursor = target;
  // Leaving the anchor in place is what extends the selection; moving it along collapses the
  // selection to the caret.
  if (!extend) buffer->anchor = target;
  history_.seal();
}

void TextInput::vertical(bool up, bool extend) {
  Buffer& b = *buffer;
  ByteRange line = b.line_around(b.cursor);
  // The column is taken once and kept over a run of Up and Down, so going from column 10 through a
  // short line returns to column 10 in a longer one. key() clears it after other keys.
  if (!b.goal_column) b.goal_column = grapheme_count(b.text, line.start, b.cursor);
  ByteRange target = line;
  // Moves by logical lines, not wrapped rows. start - 1 is the line feed ending the line above and
  // end + 1 is the first byte after this line's own. On the first or last line the target stays
  // the current line.
  if (up && line.start > 0) target = b.line_around(line.start - 1);
  if (!up && line.end < b.text.size()) target = b.line_around(line.end + 1);
  move_to(advance_graphemes(b.text, target.start, target.end, *b.goal_column), extend);
}

// Does not look at read_only itself; callers must have checked it.
void TextInput::delete_range(ByteRange range, EditKind kind, Cx& cx) {
  if (range.size() == 0) {
    // Nothing to remove at either end of the text: still an edit the owner hears of.
    buffer->changed(range.start);
    edited(cx);
    return;
  }
  apply(range, {}, kind, cx);
  buffer->anchor = buffer->cursor = range.start;
}

// Swaps the two texts of a step. For start 3, nothing removed and "你好" inserted, undo replaces
// bytes 3 to 9 by nothing and redo puts the six bytes back at 3.
void TextInput::revert(const Edit& e, bool undoing, Cx& cx) {
  Buffer& b = *buffer;
  const std::string& now = undoing ? e.inserted : e.removed;
  const std::string& then = undoing ? e.removed : e.inserted;
  // A step that reaches past the present text is skipped, since its offsets no longer describe it.
  if (e.start + now.size() > b.text.size()) return;
  b.splice(e.start, e.start + now.size(), then);
  // Undo brings back the caret and selection from before the edit, cut to the text; redo leaves
  // the caret where the splice put it.
  if (undoing) {
    b.anchor = std::min(e.anchor_before, b.text.size());
    b.cursor = std::min(e.cursor_before, b.text.size());
  }
  composing_.reset();
  edited(cx);
}

bool TextInput::undo(Cx& cx) {
  if (read_only) return false;
  auto e = history_.undo();
  if (e) revert(*e, true, cx);
  return bool(e);
}

bool TextInput::redo(Cx& cx) {
  if (read_only) return false;
  auto e = history_.redo();
  if (e) revert(*e, false, cx);
  return bool(e);
}

// Returning false leaves the event to travel on. Handled keys reach the common end, which reveals
// the caret, takes focus and stops propagation.
bool TextInput::key(const ui::KeyDownEvent& ev, ui::Window& w, Cx& cx) {
  Buffer& b = *buffer;
  if (b.marked) return false;  // the input method's while it composes
  const std::string& k = ev.chord.key;
  const bool command = ev.chord.ctrl, shift = ev.chord.shift, option = ev.chord.alt;
  bool vertical_move = false;
  auto submit = [&] { cx.emit(InputEvent{InputEvent::Kind::Submit, b.text}); };

  if (!command) {
    if (k == "left" || k == "right") {
      b.horizontal(k == "right", shift, option, false);
      history_.seal();
    } else if (k == "up" || k == "down") {
      vertical(k == "up", shift);
      // Remembered so that the common end does not clear the goal column these two keys rely on.
      vertical_move = true;
    } else if (k == "home") {
      move_to(b.line_around(b.cursor).start, shift);
    } else if (k == "end") {
      move_to(b.line_around(b.cursor).end, shift);
    } else if (k == "backspace" || k == "delete") {
      if (read_only) return false;
      ByteRange s = b.selection();
      if (s.size() == 0)
        s = k == "backspace" ? ByteRange{b.previous(), b.cursor} : ByteRange{b.cursor, b.next()};
      delete_range(s, EditKind::Deleting, cx);
    } else if (k == "tab") {
      // Leaves Tab to the window when it should move focus and not indent.
      if (!multiline || pass_tab) return false;
      insert("    ", cx);
    } else if (k == "enter") {
      multiline ? insert("\n", cx) : submit();
    } else if (k == "escape") {
      cx.emit(InputEvent{InputEvent::Kind::Cancel, {}});
    } else {
      // Printable keys end here as well: their text arrives through the input method's handler, so
      // consuming them would lose it.
      return false;
    }
  } else {
    if (k == "a") {
      select_all();
    } else if (k == "c" || k == "x") {
      copy(cx);
      // A read-only input still copies on Ctrl+X but keeps its text.
      if (k == "x" && !read_only) delete_range(b.selection(), EditKind::Other, cx);
    } else if (k == "v") {
      paste(cx);
    } else if (k == "z") {
      shift ? redo(cx) : undo(cx);
    } else if (k == "y") {
      redo(cx);
    } else if (k == "s") {
      if (!multiline) return false;
      submit();
    } else if (k == "enter") {
      submit();
    } else if (k == "left" || k == "right") {
      // By word, as in the terminal beside the field and in Linux text
      // fields; Home and End go to the line's ends.
      b.horizontal(k == "right", shift, true, false);
      history_.seal();
    } else if (k == "up" || k == "home") {
      move_to(0, shift);
    } else if (k == "down" || k == "end") {
      move_to(b.text.size(), shift);
    } else {
      return false;
    }
  }
  b.reveal_cursor = true;
  if (!vertical_move) b.goal_column.reset();
  focus_handle.focus(w);
  w.stop_propagation();
  cx.notify();
  return true;
}

void TextInput::mouse_down(const ui::MouseDownEvent& ev, ui::Window& w, Cx& cx) {
  focus_handle.focus(w);
  Buffer& b = *buffer;
  std::size_t at = b.index_at(ev.position);
  b.cursor = at;
  // With Shift the old anchor stays, so the click extends the selection to the clicked place.
  if (!ev.modifiers.shift) b.anchor = at;
  b.goal_column.reset();
  b.reveal_cursor = true;
  history_.seal();
  cx.notify();
}

void TextInput::mouse_drag(const ui::MouseMoveEvent& ev, Cx& cx) {
  Buffer& b = *buffer;
  // The anchor set by mouse_down stays put, so the selection runs from the pressed place to the
  // pointer and may go backwards.
  b.cursor = b.index_at(ev.position);
  b.goal_column.reset();
  b.reveal_cursor = true;
  cx.notify();
}

}  // namespace tarv::input
