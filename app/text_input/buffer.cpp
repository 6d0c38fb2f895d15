/*
 * Edits a UTF-8 text by byte offset, moves its caret and anchor, converts offsets to and from
 * UTF-16, and measures the text's lines. An edit runs through `splice`: `note_edit` carries the
 * cached checkpoints and the pending edit span over to the coming version, then the text changes,
 * then `changed` raises `version`. Both caches are tied to `version`, so the offset lookups and
 * `ensure_multiline_metrics` reuse them only while the stamps agree. Measuring consumes the span,
 * and the next edit starts a new one.
 */
#include "text_input/buffer.hpp"

#include <algorithm>
#include <cmath>

#include "text_input/segmentation.hpp"

namespace tarv::input {

namespace {

// A stray continuation byte or invalid lead counts as one byte, so a scan that steps by this
// length moves forward on malformed text too.
std::size_t sequence_length(unsigned char lead) {
  return lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
}

}  // namespace

// The line height is the same `kRowHeight` that the metrics below use for one row, so shaped text
// and computed heights agree.
ui::ResolvedText editor_font(bool multiline) {
  ui::ResolvedText t;
  t.family = multiline ? kMultiLineFamily : kSingleLineFamily;
  t.size = kFontSize;
  t.line_height = kRowHeight;
  return t;
}

// Rounds down to a whole character: in "a😀b", offset 2 falls inside the surrogate pair and gives
// byte 1, while offset 3 gives byte 5. A negative offset gives 0 and one past the end gives the
// text's size.
std::size_t Buffer::utf16_to_byte(std::string_view text, int offset16) {
  std::size_t i = 0;
  long u = 0;
  while (i < text.size()) {
    std::size_t len =
        std::min(sequence_length(static_cast<unsigned char>(text[i])), text.size() - i);
    // A four-byte sequence lies outside the basic plane and takes a surrogate pair in UTF-16.
    int width = len == 4 ? 2 : 1;
    if (u + width > offset16) break;
    u += width;
    i += len;
  }
  return i;
}

int Buffer::byte_to_utf16(std::string_view text, std::size_t byte) {
  byte = std::min(byte, text.size());
  int units = 0;
  for (std::size_t i = 0; i < byte; ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    // Bytes that are not continuations start a character and count one unit; the next line adds
    // the second unit of a four-byte character.
    units += (b & 0xC0) != 0x80;
    units += b >= 0xF0;
  }
  return units;
}

namespace {
constexpr std::size_t kCheckpointSpacing = 4096;
}

namespace {
int count_units(const char* p, std::size_t n) {
  int units = 0;
  for (std::size_t i = 0; i < n; ++i) {
    auto b = static_cast<unsigned char>(p[i]);
    units += int((b & 0xC0) != 0x80) + int(b >= 0xF0);
  }
  return units;
}
}  // namespace

// Byte and UTF-16 offsets of sample points about `kCheckpointSpacing` bytes apart, rebuilt only
// when the version differs. Lookups start at the nearest sample instead of at the start of a long
// text.
const std::vector<Buffer::Checkpoint>& Buffer::checkpoints() const {
  if (checkpoints_version_ == version && !checkpoints_.empty()) return checkpoints_;
  checkpoints_.clear();
  const std::size_t size = text.size();
  std::size_t pos = 0;
  int units = 0;
  while (pos < size) {
    checkpoints_.push_back({pos, units});
    std::size_t next = std::min(size, pos + kCheckpointSpacing);
    while (next < size && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    units += count_units(text.data() + pos, next - pos);
    pos = next;
  }
  // The closing entry marks the end of the text, so even an empty text leaves the list non-empty
  // and the cache check above can succeed.
  checkpoints_.push_back({size, units});
  checkpoints_version_ = version;
  return checkpoints_;
}

// Finds the last checkpoint at or before the byte and counts only the units from there.
int Buffer::utf16_of(std::size_t byte) const {
  byte = std::min(byte, text.size());
  const auto& cps = checkpoints();
  auto it = std::upper_bound(cps.begin(), cps.end(), byte,
                             [](std::size_t b, const Checkpoint& c) { return b < c.byte; });
  // With no checkpoint at or before the position, counting starts from the beginning of the text.
  const Checkpoint from = it == cps.begin() ? Checkpoint{0, 0} : *std::prev(it);
  return from.units + byte_to_utf16(std::string_view(text).substr(from.byte), byte - from.byte);
}

// Inverse of `utf16_of`, searching the same checkpoints by units; an offset inside a surrogate
// pair lands before the character.
std::size_t Buffer::byte_of(int offset16) const {
  const auto& cps = checkpoints();
  auto it = std::upper_bound(cps.begin(), cps.end(), offset16,
                             [](int u, const Checkpoint& c) { return u < c.units; });
  const Checkpoint from = it == cps.begin() ? Checkpoint{0, 0} : *std::prev(it);
  return from.byte + utf16_to_byte(std::string_view(text).substr(from.byte), offset16 - from.units);
}

ByteRange Buffer::utf16_range(std::string_view text, int start16, int end16) {
  return {utf16_to_byte(text, start16), utf16_to_byte(text, end16)};
}

std::size_t Buffer::next() const { return next_grapheme(text, cursor); }
std::size_t Buffer::previous() const { return previous_grapheme(text, cursor); }

// The range leaves out the newline, and a position on a newline belongs to the line it ends: in
// "ab\ncd", position 2 gives {0, 2} and position 3 gives {3, 5}.
ByteRange Buffer::line_around(std::size_t pos) const {
  std::string_view t = text;
  pos = std::min(pos, t.size());
  // Position 0 is handled apart because `pos - 1` would wrap around and search the whole text.
  std::size_t start = pos == 0 ? 0 : t.rfind('\n', pos - 1);
  start = start == std::string_view::npos || pos == 0 ? 0 : start + 1;
  std::size_t end = t.find('\n', pos);
  if (end == std::string_view::npos) end = t.size();
  return {start, end};
}

void Buffer::horizontal(bool forward, bool extend, bool word, bool line) {
  goal_column.reset();
  reveal_cursor = true;
  ByteRange sel = selection();
  // Without `extend`, a selection collapses to its edge in the direction of travel and the caret
  // goes no further, for word and line moves as well.
  if (!extend && sel.start != sel.end) {
    cursor = anchor = forward ? sel.end : sel.start;
    return;
  }
  std::size_t target;
  if (line) {
    ByteRange l = line_around(cursor);
    target = forward ? l.end : l.start;
    // Backward from a line start stays there (the line of the caret is
    // the one it starts).
  } else if (word) {
    target = forward ? next_word_end(text, cursor) : previous_word_start(text, cursor);
  } else {
    target = forward ? next() : previous();
  }
  cursor = target;
  if (!extend) anchor = target;
}

// Runs after the text has changed. Raising `version` and invalidating the key forces the next
// measure; `measured_key_` is left alone so that measure can still be incremental.
void Buffer::changed(std::size_t caret) {
  ++version;
  metrics_key.mode = MetricsMode::Invalid;
  marked.reset();
  goal_column.reset();
  anchor = cursor = caret;
  reveal_cursor = true;
}

void Buffer::replace(std::size_t start, std::size_t end) { splice(start, end, {}); }

void Buffer::splice(std::size_t start, std::size_t end, std::string_view with) {
  // Never split a character, whatever the caller computed.
  end = floor_boundary(text, std::min(end, text.size()));
  // A start beyond the end is pulled back to it, so a reversed range becomes an insertion at
  // `end`.
  start = floor_boundary(text, std::min(start, end));
  // Must come before the replacement, since it counts the units of the bytes about to be removed,
  // and before `changed`, since it stamps its caches with `version + 1`.
  note_edit(start, end - start, with);
  text.replace(start, end - start, with);
  changed(start + with.size());
}

// A point above the first line hits that line, and one below the last hits the last. Without
// laid-out lines the result is 0.
std::size_t Buffer::index_at(ui::Point p) const {
  if (lines.empty()) return 0;
  const LaidOutLine* hit = &lines.back();
  for (const auto& l : lines)
    if (l.origin.y + l.height > p.y) {
      hit = &l;
      break;
    }
  std::size_t index;
  if (hit->wrapped) {
    float x = std::max(p.x - hit->origin.x, 0.f);
    // Stays half a pixel inside the bottom edge, so a point below the line still resolves to its
    // last visual row.
    float y = std::clamp(p.y - hit->origin.y, 0.f, std::max(hit->height - 0.5f, 0.f));
    index = hit->layout.index_for_point({x, y});
  } else {
    index = hit->layout.index_for_x(p.x - hit->origin.x);
  }
  return std::min(text.size(), hit->start + index);
}

// Carries both caches across an edit of the still unchanged text, replacing `removed` bytes at
// `start` by `with`.
void Buffer::note_edit(std::size_t start, std::size_t removed, std::string_view with) {
  const std::size_t inserted = with.size();
  const auto shift = std::ptrdiff_t(inserted) - std::ptrdiff_t(removed);
  if (checkpoints_version_ == version && !checkpoints_.empty()) {
    // Checkpoints before the edit stand; those after it move by its size.
    const int unit_shift =
        count_units(with.data(), with.size()) - count_units(text.data() + start, removed);
    std::vector<Checkpoint> kept;
    kept.reserve(checkpoints_.size());
    for (const auto& c : checkpoints_) {
      // Replacing 5 bytes at 5000 by 8 keeps the checkpoint at 4096 and moves one at 8192 to 8195;
      // those strictly inside the removed bytes are dropped. When appending, the closing
      // checkpoint sits at `start` and must move to the new end, hence the exception.
      if (c.byte <= start && !(c.byte == start && removed == 0 && c.byte == text.size()))
        kept.push_back(c);
      else if (c.byte >= start + removed)
        kept.push_back({std::size_t(std::ptrdiff_t(c.byte) + shift), c.units + unit_shift});
    }
    checkpoints_ = std::move(kept);
    checkpoints_version_ = version + 1;
  }
  if (edits_ && edits_->version == version) {
    // Map the earlier span through this edit and join the two.
    auto map = [&](std::size_t x) {
      if (x <= start) return x;
      if (x >= start + removed) return std::size_t(std::ptrdiff_t(x) + shift);
      return start + inserted;
    };
    // `lo` and `hi` are in the newest text, `delta` is the total growth. Inserting 3 bytes at 10
    // gives 10, 13, +3; then removing 5 at 12 gives 10, 12, -2, which means old bytes 10 to 14
    // became 10 to 12.
    edits_->lo = std::min(map(edits_->lo), start);
    edits_->hi = std::max(map(edits_->hi), start + inserted);
    edits_->delta += shift;
  } else {
    edits_ = EditSpan{start, start + inserted, shift, 0};
  }
  edits_->version = version + 1;
}

namespace {

// Height of one logical line soft-wrapped at `wrap_width`: lines that
// provably fit (ASCII, no tab, short enough at the reference width) are
// not shaped at all.
float wrapped_height(ui::TextSystem& ts, const ui::ResolvedText& font, std::string_view line,
                     float char_width, float wrap_width) {
  if (line.empty()) return kRowHeight;
  bool simple = std::all_of(line.begin(), line.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80 && c != '\t';
  });
  // One character width is kept as slack: at 8 per character and a wrap width of 400, 49
  // characters skip shaping and 50 do not.
  if (simple && char_width * float(line.size()) <= wrap_width - char_width) return kRowHeight;
  auto shaped = ts.wrap(line, font, {}, wrap_width);
  return shaped ? kRowHeight * float(std::max<std::size_t>(shaped.line_count(), 1)) : kRowHeight;
}

// Columns of a line for finding the widest: a tab counts 4, ASCII 1,
// anything else 2.
std::size_t column_estimate(std::string_view line) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < line.size();) {
    auto b = static_cast<unsigned char>(line[i]);
    columns += b == '\t' ? 4 : b < 0x80 ? 1 : 2;
    i += sequence_length(b);
  }
  return columns;
}

}  // namespace

// Fills `metrics` with each logical line's byte range, top and height, and sets `content_size`.
// Only lines touched since the last measure are measured again when the mode, width and
// placeholder state are the same.
void Buffer::ensure_multiline_metrics(ui::TextSystem& ts, std::string_view displayed,
                                      bool placeholder, bool wrapped, float wrap_width) {
  // Unwrapped text records width 0, so a change of width alone does not measure it again.
  MetricsKey key{wrapped ? MetricsMode::Wrapped : MetricsMode::Unwrapped,
                 wrapped ? std::int32_t(std::lround(wrap_width)) : 0, version, placeholder};
  if (metrics_key == key) return;
  const ui::ResolvedText font = editor_font(true);
  const float char_width = std::max(ts.shape_line("M", font).width(), 6.f);

  // The metrics of the last measure still hold for the text outside what
  // was edited since: measure only the lines the edits touched.
  MetricsKey same = measured_key_;
  // Equalizing the versions makes the comparison below ask whether anything but the text differs.
  same.version = version;
  const bool incremental = !placeholder && same == key && edits_ && edits_->version == version &&
                           !metrics.empty() && estimates_.size() == metrics.size();
  std::size_t first = 0, last = metrics.size();  // old lines replaced: [first, last)
  std::size_t from = 0, to = displayed.size();   // new text measured again
  std::ptrdiff_t delta = 0;
  if (incremental) {
    delta = edits_->delta;
    const std::size_t lo = edits_->lo;
    // Taking the growth off `hi` gives the end of the edit in the old text, which the old line
    // offsets are compared with.
    const auto old_hi = std::size_t(std::ptrdiff_t(edits_->hi) - delta);
    first = std::size_t(std::partition_point(metrics.begin(), metrics.end(),
                                             [&](const LineMetric& m) { return m.end < lo; }) -
                        metrics.begin());
    // Lines that merely touch the edit are included. Deleting the newline of "ab\ncd" gives `lo` 2
    // and `old_hi` 3, so both old lines are replaced and 0 to 4 is measured as one.
    last =
        std::size_t(std::partition_point(metrics.begin(), metrics.end(),
                                         [&](const LineMetric& m) { return m.start <= old_hi; }) -
                    metrics.begin());
    first = std::min(first, metrics.size() - 1);
    last = std::max(last, first + 1);
    from = metrics[first].start;
    to = std::size_t(std::ptrdiff_t(metrics[last - 1].end) + delta);
  } else {
    metrics.clear();
    estimates_.clear();
  }

  std::vector<LineMetric> fresh;
  std::vector<std::size_t> fresh_estimates;
  // The exit test follows the push, so an empty text yields one empty line and a trailing newline
  // yields an empty last line.
  for (std::size_t start = from;;) {
    std::size_t end = displayed.find('\n', start);
    if (end == std::string_view::npos || end > to) end = to;
    std::string_view line = displayed.substr(start, end - start);
    float height = wrapped ? wrapped_height(ts, font, line, char_width, wrap_width) : kRowHeight;
    fresh.push_back({start, end, 0, height});
    fresh_estimates.push_back(wrapped ? 0 : column_estimate(line));
    if (end >= to) break;
    start = end + 1;
  }

  if (incremental) {
    // The lines after the edit keep their heights and only move by `delta`; this must precede the
    // erase, while `last` still indexes the old list.
    for (std::size_t i = last; i < metrics.size(); ++i) {
      metrics[i].start = std::size_t(std::ptrdiff_t(metrics[i].start) + delta);
      metrics[i].end = std::size_t(std::ptrdiff_t(metrics[i].end) + delta);
    }
    metrics.erase(metrics.begin() + std::ptrdiff_t(first), metrics.begin() + std::ptrdiff_t(last));
    metrics.insert(metrics.begin() + std::ptrdiff_t(first), fresh.begin(), fresh.end());
    estimates_.erase(estimates_.begin() + std::ptrdiff_t(first),
                     estimates_.begin() + std::ptrdiff_t(last));
    estimates_.insert(estimates_.begin() + std::ptrdiff_t(first), fresh_estimates.begin(),
                      fresh_estimates.end());
  } else {
    metrics = std::move(fresh);
    estimates_ = std::move(fresh_estimates);
  }

  float y =
      first < metrics.size() && first > 0 ? metrics[first - 1].y + metrics[first - 1].height : 0;
  // Tops are running sums, so they are recomputed from the first replaced line to the end; earlier
  // ones stand.
  for (std::size_t i = incremental ? first : 0; i < metrics.size(); ++i) {
    metrics[i].y = y;
    y += metrics[i].height;
  }

  if (wrapped) {
    content_size = {wrap_width + 16, y + 16};
  } else {
    // Only the lines with the widest estimates are shaped to find the
    // content width, however long the text is.
    std::vector<std::size_t> order;
    order.reserve(metrics.size());
    for (std::size_t i = 0; i < metrics.size(); ++i)
      if (estimates_[i] > 0) order.push_back(i);
    // The width is taken from at most the 64 lines with the largest estimates; empty lines have
    // estimate 0 and were left out.
    std::size_t shaped = std::min<std::size_t>(order.size(), 64);
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(shaped), order.end(),
                      [&](std::size_t a, std::size_t b) { return estimates_[a] > estimates_[b]; });
    float widest = 0;
    for (std::size_t k = 0; k < shaped; ++k) {
      const LineMetric& m = metrics[order[k]];
      widest =
          std::max(widest, ts.shape_line(displayed.substr(m.start, m.end - m.start), font).width());
    }
    content_size = {widest + 32, float(metrics.size()) * kRowHeight + 16};
  }
  metrics_key = key;
  measured_key_ = key;
  // The metrics now match this text, so the next edit must start a span relative to it.
  edits_.reset();
}

// Byte ranges of a wrapped line's visual rows, each ending where the next starts: starts 0, 40, 75
// and length 90 give 0 to 40, 40 to 75 and 75 to 90. A layout without starts gives one range over
// everything.
std::vector<ByteRange> wrapped_subline_ranges(const ui::ShapedText& layout) {
  std::vector<ByteRange> out;
  auto starts = layout.line_starts();
  const std::size_t len = layout.len();
  if (starts.empty()) return {{0, len}};
  for (std::size_t i = 0; i < starts.size(); ++i)
    out.push_back({starts[i], i + 1 < starts.size() ? starts[i + 1] : len});
  out.front().start = 0;
  return out;
}

}  // namespace tarv::input
