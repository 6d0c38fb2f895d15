/*
 * Answers the platform's text queries from a buffer and applies its edits, turning UTF-16 offsets
 * into byte offsets on the way in and back on the way out. Queries go through read(), changes
 * through update() into the ime_ methods. A composition opens with the first ime_mark, which keeps
 * the text and selection it replaced; later marks rewrite the marked text, and ime_unmark, or a
 * mark with empty text, closes it as at most one undo step.
 */
#include "text_input/input_method.hpp"

#include <algorithm>

namespace tarv::input {

namespace {

using Range = ui::InputHandler::Range;

class InputMethod final : public ui::InputHandler {
 public:
  explicit InputMethod(ui::WeakEntity<TextInput> input) : input_(std::move(input)) {}

  // Both ends go to bytes and back, so the range reported is the one the
  // text was cut from; a start past its end reads as empty at the start.
  RangeText text_for_range(Range r) override {
    RangeText out;
    read([&](const Buffer& b) {
      ByteRange bytes = b.bytes_of(r.start, r.end);
      if (bytes.end < bytes.start) bytes.end = bytes.start;
      out.text = b.text.substr(bytes.start, bytes.size());
      out.range = {b.utf16_of(bytes.start), b.utf16_of(bytes.end)};
    });
    return out;
  }

  std::optional<Selection> selected_text_range() override {
    Selection out;
    read([&](const Buffer& b) {
      ByteRange s = b.selection();
      out = {{b.utf16_of(s.start), b.utf16_of(s.end)}, b.cursor < b.anchor};
    });
    return out;
  }

  std::optional<Range> marked_text_range() override {
    std::optional<Range> out;
    read([&](const Buffer& b) {
      if (b.marked) out = Range{b.utf16_of(b.marked->start), b.utf16_of(b.marked->end)};
    });
    return out;
  }

  void unmark_text() override {
    input_.update([](TextInput& t, TextInput::Cx& cx) { t.ime_unmark(cx); });
  }

  void replace_text_in_range(std::optional<Range> r, const std::string& text) override {
    input_.update([&](TextInput& t, TextInput::Cx& cx) { t.ime_replace(bytes(t, r), text, cx); });
  }

  void replace_and_mark_text_in_range(std::optional<Range> r, const std::string& text,
                                      std::optional<Range> inner) override {
    input_.update(
        [&](TextInput& t, TextInput::Cx& cx) { t.ime_mark(bytes(t, r), text, inner, cx); });
  }

  std::optional<ui::Bounds> bounds_for_range(Range r) override {
    std::optional<ui::Bounds> out;
    // Only the start of the range counts; the answer is a caret box there, not a box around the
    // range.
    read([&](const Buffer& b) { out = painted_caret_bounds(b, b.byte_of(r.start)); });
    return out;
  }

  std::optional<int> character_index_for_point(ui::Point p) override {
    int out = 0;
    read([&](const Buffer& b) { out = b.utf16_of(b.index_at(p)); });
    return out;
  }

 private:
  template <class F>
  void read(F f) {
    // The handler does not keep the input alive. Once the input is gone f is not run, and the
    // caller returns the value it initialised.
    if (auto e = input_.upgrade()) f(*e->read().buffer);
  }
  static std::optional<ByteRange> bytes(const TextInput& t, std::optional<Range> r) {
    // No range is passed on as such, because ime_replace and ime_mark each choose their own target
    // then.
    if (!r) return std::nullopt;
    ByteRange b = t.buffer->bytes_of(r->start, r->end);
    // A start converted past its end is read as the empty range at the start.
    if (b.end < b.start) b.end = b.start;
    return b;
  }
  ui::WeakEntity<TextInput> input_;
};

}  // namespace

std::shared_ptr<ui::InputHandler> input_method(ui::WeakEntity<TextInput> input) {
  return std::make_shared<InputMethod>(std::move(input));
}

std::optional<ui::Bounds> painted_caret_bounds(const Buffer& b, std::size_t offset) {
  for (const auto& l : b.lines) {
    // The end is inclusive, so a caret after the last character still finds its line. With
    // "ab\ncd" the lines are 0..2 and 3..5: offset 2 belongs to the first, offset 3 to the second.
    if (offset < l.start || offset > l.end) continue;
    std::size_t local = std::min(offset - l.start, l.end - l.start);
    ui::Point at{};
    if (l.wrapped)
      at = l.layout.position_for_index(local);
    else
      at.x = l.layout.x_for_index(local);
    return ui::Bounds{l.origin.x + at.x, l.origin.y + at.y, 2, kRowHeight};
  }
  return std::nullopt;
}

void TextInput::ime_replace(std::optional<ByteRange> range, std::string text, Cx& cx) {
  if (read_only) return;
  if (!range) {
    insert(text, cx);
    return;
  }
  if (!multiline)
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  // EditHistory::record does not merge steps of kind Other, so this replacement stays apart from
  // typing around it.
  apply(*range, text, EditKind::Other, cx);
}

void TextInput::ime_mark(std::optional<ByteRange> range, std::string text,
                         std::optional<ui::InputHandler::Range> inner, Cx& cx) {
  if (read_only) return;
  Buffer& b = *buffer;
  // Without an explicit range a running composition replaces its own marked text; only the first
  // mark falls back to the selection.
  ByteRange target = range ? *range : b.marked ? *b.marked : b.selection();
  target.end = std::min(target.end, b.text.size());
  target.start = std::min(target.start, target.end);
  // Checked before anything is touched, so a rejected mark leaves text, selection and composition
  // as they were.
  if (b.text.size() - target.size() + text.size() > budget()) {
    reject(cx);
    return;
  }
  // Taken once per composition and before the text changes. Later marks must not overwrite it, or
  // undo would bring back a half-composed text instead of the one the user had.
  if (!composing_)
    composing_ = CompositionOrigin{target.start, b.text.substr(target.start, target.size()),
                                   b.anchor, b.cursor};
  b.note_edit(target.start, target.size(), text);
  b.text.replace(target.start, target.size(), text);
  ++b.version;
  b.metrics_key.mode = MetricsMode::Invalid;
  b.reveal_cursor = true;
  b.goal_column.reset();
  const std::size_t start = target.start;
  b.marked = text.empty() ? std::nullopt : std::optional<ByteRange>({start, start + text.size()});
  b.anchor = b.cursor = start + text.size();
  if (inner) {
    // The inner range counts UTF-16 units within the new text, not the buffer. For "你好" put at
    // byte 10, an inner offset of 1 is 3 bytes, so the caret lands at 13.
    b.anchor = start + (text.empty() ? 0 : Buffer::utf16_to_byte(text, inner->start));
    b.cursor = start + (text.empty() ? 0 : Buffer::utf16_to_byte(text, inner->end));
  }
  if (text.empty() && composing_) {
    // A cancelled composition: what it replaced is gone, as one step.
    CompositionOrigin origin = std::move(*composing_);
    composing_.reset();
    if (!origin.removed.empty())
      history_.record({origin.start,
                       std::move(origin.removed),
                       {},
                       origin.anchor,
                       origin.cursor,
                       EditKind::Other});
  }
  cx.notify();
}

void TextInput::ime_unmark(Cx& cx) {
  Buffer& b = *buffer;
  if (b.marked && composing_) {
    CompositionOrigin origin = std::move(*composing_);
    // One step spans the whole composition: if "ab" was selected and the marks went "n", "ni",
    // "你", it removes "ab" and inserts "你".
    history_.record({origin.start, std::move(origin.removed),
                     b.text.substr(b.marked->start, b.marked->size()), origin.anchor, origin.cursor,
                     EditKind::Other});
  }
  composing_.reset();
  b.marked.reset();
  edited(cx);
}

}  // namespace tarv::input
