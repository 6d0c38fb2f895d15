/*
 * Finds grapheme and word boundaries in UTF-8 text, as byte offsets, for caret moves and column
 * arithmetic. A boundary can depend on earlier characters, so a lookup first walks back to a
 * restart point, where the neighbouring pair alone proves a boundary, and then scans forward,
 * handing each boundary or segment to a callback that stops the scan by returning false. Grapheme
 * rules come from utf8proc; word rules are applied here to classes from word_class. No state is
 * kept between calls. The counting functions skip the walk back and trust their caller to start on
 * a boundary.
 */
#include "text_input/segmentation.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "tarv/text/utf8.hpp"

namespace tarv::input {

namespace {

struct Char {
  char32_t cp;
  std::size_t len;
};

// A malformed sequence reads as the replacement character, with the length the decoder reports, so
// scans step over bad bytes instead of stopping. The callers keep pos below the text length.
Char char_at(std::string_view text, std::size_t pos) {
  auto step = text::decode_utf8(text, pos);
  return {step.valid() ? step.scalar : text::kReplacementCharacter, step.length};
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// One character back; never splits a sequence.
std::size_t step_back(std::string_view text, std::size_t pos) {
  if (pos == 0) return 0;
  std::size_t q = pos - 1;
  // A UTF-8 character has at most three continuation bytes, so the walk stops after three even in
  // malformed text. In "a你" (1 + 3 bytes), position 4 goes to 3, then over two continuation bytes
  // to 1.
  for (int n = 0; n < 3 && q > 0 && is_continuation(text[q]); ++n) --q;
  return q;
}

// How far back a move looks for a restart point before it settles for a
// point that may, in a pathological text, sit inside a cluster.
constexpr int kMaxLookBack = 4096;

// ---- graphemes ----

int bound_class(char32_t cp) {
  return utf8proc_get_property(static_cast<utf8proc_int32_t>(cp))->boundclass;
}

// No rule joins the characters on either side of `q`: it is a grapheme
// boundary whatever comes before.
bool grapheme_restart(std::string_view text, std::size_t q) {
  if (q == 0 || q >= text.size()) return true;
  Char cur = char_at(text, q);
  Char prev = char_at(text, step_back(text, q));
  int p = bound_class(prev.cp), c = bound_class(cur.cp);
  // This must come before the line feed test below, which would report a boundary inside CR LF.
  if (p == UTF8PROC_BOUNDCLASS_CR) return cur.cp != '\n';
  if (p == UTF8PROC_BOUNDCLASS_LF || p == UTF8PROC_BOUNDCLASS_CONTROL) return true;
  if (c == UTF8PROC_BOUNDCLASS_CONTROL || c == UTF8PROC_BOUNDCLASS_CR) return true;
  if (c == UTF8PROC_BOUNDCLASS_LF) return true;
  // Only a pair of plain characters is certain here. Any other pair may depend on what precedes
  // it, so false means that the search must look further back, not that the two join.
  return p == UTF8PROC_BOUNDCLASS_OTHER && c == UTF8PROC_BOUNDCLASS_OTHER;
}

// A restart point at or before `pos` (strictly before when `strict`).
std::size_t grapheme_restart_before(std::string_view text, std::size_t pos, bool strict) {
  // The strict form serves previous_grapheme: pos may itself be a restart point, and a scan
  // starting there would never see the cluster before it.
  std::size_t q = strict ? step_back(text, pos) : pos;
  for (int n = 0; q > 0 && n < kMaxLookBack && !grapheme_restart(text, q); ++n)
    q = step_back(text, q);
  return q;
}

// Calls f(boundary) for each grapheme start from `from` (a boundary) on,
// then with the text length; stops when f returns false.
void for_each_grapheme_start(std::string_view text, std::size_t from,
                             const std::function<bool(std::size_t)>& f) {
  utf8proc_int32_t state = 0;
  char32_t prev = 0;
  for (std::size_t i = from; i < text.size();) {
    Char c = char_at(text, i);
    // The first character counts as a boundary by contract, and the short circuit keeps the
    // initial prev of 0 away from utf8proc. The state carries context beyond the pair, such as
    // runs of regional indicators, so characters must be passed in order and none skipped.
    bool boundary =
        i == from || utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(prev),
                                                      static_cast<utf8proc_int32_t>(c.cp), &state);
    if (boundary && !f(i)) return;
    prev = c.cp;
    i += c.len;
  }
  f(text.size());
}

// ---- words ----

enum class Wb : unsigned char {
  Other,
  CR,
  LF,
  Newline,
  Extend,
  ZWJ,
  RegionalIndicator,
  Format,
  Katakana,
  HebrewLetter,
  ALetter,
  SingleQuote,
  DoubleQuote,
  MidNumLet,
  MidLetter,
  MidNum,
  Numeric,
  ExtendNumLet,
  WSegSpace,
  ExtPict,
};

bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

bool is_katakana(char32_t c) {
  return in(c, 0x3031, 0x3035) || c == 0x309B || c == 0x309C || in(c, 0x30A0, 0x30FA) ||
         in(c, 0x30FC, 0x30FF) || in(c, 0x31F0, 0x31FF) || in(c, 0x32D0, 0x32FE) ||
         in(c, 0x3300, 0x3357) || in(c, 0xFF66, 0xFF9D) || c == 0x1B000;
}

// Letters that are words of one character each (ideographs, kana) or need
// a dictionary (Thai, Lao, Myanmar, Khmer): never joined into ALetter runs.
bool is_unjoined_letter(char32_t c) {
  return in(c, 0x2E80, 0x2FFF) || in(c, 0x3005, 0x3007) || in(c, 0x3021, 0x3029) ||
         in(c, 0x3038, 0x303C) || in(c, 0x3040, 0x309F) || in(c, 0x3400, 0x4DBF) ||
         in(c, 0x4E00, 0x9FFF) || in(c, 0xF900, 0xFAFF) || in(c, 0x20000, 0x3FFFF) ||
         in(c, 0x0E00, 0x0EFF) || in(c, 0x1000, 0x109F) || in(c, 0x1780, 0x17FF) ||
         in(c, 0x1950, 0x19DF) || in(c, 0x1A20, 0x1AAF) || in(c, 0xA9E0, 0xA9FF) ||
         in(c, 0xAA60, 0xAADF);
}

// Maps a character to its word-break class. The order of the tests matters: explicit code points
// and ranges come first because the general category would answer differently for them. U+00A0,
// for example, is a space separator and would otherwise join a run of spaces as WSegSpace.
Wb word_class(char32_t c) {
  switch (c) {
    case 0x0D: return Wb::CR;
    case 0x0A: return Wb::LF;
    case 0x0B:
    case 0x0C:
    case 0x85:
    case 0x2028:
    case 0x2029: return Wb::Newline;
    case 0x200D: return Wb::ZWJ;
    case 0x200C: return Wb::Extend;
    case 0x27: return Wb::SingleQuote;
    case 0x22: return Wb::DoubleQuote;
    case 0x2E:
    case 0x2018:
    case 0x2019:
    case 0x2024:
    case 0xFE52:
    case 0xFF07:
    case 0xFF0E: return Wb::MidNumLet;
    case 0x3A:
    case 0xB7:
    case 0x387:
    case 0x55F:
    case 0x5F4:
    case 0x2027:
    case 0xFE13:
    case 0xFE55:
    case 0xFF1A: return Wb::MidLetter;
    case 0x2C:
    case 0x3B:
    case 0x37E:
    case 0x589:
    case 0x60C:
    case 0x60D:
    case 0x66C:
    case 0x7F8:
    case 0x2044:
    case 0xFE10:
    case 0xFE14:
    case 0xFE50:
    case 0xFE54:
    case 0xFF0C:
    case 0xFF1B: return Wb::MidNum;
    case 0x202F: return Wb::ExtendNumLet;
    case 0xA0:
    case 0x2007: return Wb::Other;  // no-break spaces hold words apart, never join
    default: break;
  }
  if (in(c, 0x1F1E6, 0x1F1FF)) return Wb::RegionalIndicator;
  if (in(c, 0x1F3FB, 0x1F3FF)) return Wb::Extend;  // emoji modifiers
  // Must precede the category switch, where most katakana are plain letters and would become
  // ALetter, joining Latin text beside them into one word.
  if (is_katakana(c)) return Wb::Katakana;
  if (in(c, 0x05D0, 0x05EA) || in(c, 0x05EF, 0x05F2) || in(c, 0xFB1D, 0xFB4F))
    return Wb::HebrewLetter;
  const auto* prop = utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
  if (prop->boundclass == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC) return Wb::ExtPict;
  switch (prop->category) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_MC: return Wb::Extend;
    // The zero width space is a format character by category, but Format would glue it to the
    // preceding unit; as Other it separates words.
    case UTF8PROC_CATEGORY_CF: return c == 0x200B ? Wb::Other : Wb::Format;
    case UTF8PROC_CATEGORY_ND: return Wb::Numeric;
    case UTF8PROC_CATEGORY_PC: return Wb::ExtendNumLet;
    case UTF8PROC_CATEGORY_ZS: return Wb::WSegSpace;
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    // An ideograph becomes Other and so stands alone, yet is_alnum still counts it as a word. "你好"
    // gives two words, ending at bytes 3 and 6.
    case UTF8PROC_CATEGORY_NL: return is_unjoined_letter(c) ? Wb::Other : Wb::ALetter;
    default: return Wb::Other;
  }
}

// A letter (Alphabetic, approximated by the letter categories and letter
// numbers) or a number makes a segment a word.
bool is_alnum(char32_t c) {
  auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  // Relies on the order of utf8proc's category constants: the five letter categories are
  // consecutive, and so are the three number categories.
  return (cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_LO) ||
         (cat >= UTF8PROC_CATEGORY_ND && cat <= UTF8PROC_CATEGORY_NO);
}

bool ignorable(Wb w) { return w == Wb::Extend || w == Wb::Format || w == Wb::ZWJ; }
bool hard_break(Wb w) { return w == Wb::CR || w == Wb::LF || w == Wb::Newline; }

// No rule joins the characters on either side of `q`.
bool word_restart(std::string_view text, std::size_t q) {
  if (q == 0 || q >= text.size()) return true;
  Wb cur = word_class(char_at(text, q).cp);
  Wb prev = word_class(char_at(text, step_back(text, q)).cp);
  if (prev == Wb::CR) return cur != Wb::LF;
  // Tested before the ignorable check, because a combining mark after a line break has no base to
  // attach to and starts its own unit.
  if (prev == Wb::LF || prev == Wb::Newline || hard_break(cur)) return true;
  if (ignorable(cur)) return false;
  if (prev == Wb::WSegSpace) return cur != Wb::WSegSpace;
  // After a letter, digit or punctuation with a joining role the answer may need more than two
  // characters, as with the apostrophe in "can't", so only Other is certain.
  return prev == Wb::Other;
}

// A base character together with the marks, format characters and joiners that follow it. Folding
// them in lets the rules compare neighbouring units without skipping anything; ends_zwj remembers
// a trailing joiner, which still binds a following pictograph.
struct Unit {
  std::size_t start;
  Wb cls;
  bool ends_zwj = false;
  bool alnum = false;
};

bool ah(Wb w) { return w == Wb::ALetter || w == Wb::HebrewLetter; }
bool mid_letter_q(Wb w) { return w == Wb::MidLetter || w == Wb::MidNumLet || w == Wb::SingleQuote; }
bool mid_num_q(Wb w) { return w == Wb::MidNum || w == Wb::MidNumLet || w == Wb::SingleQuote; }

// Whether there is a word boundary before unit i (i >= 1).
bool word_break_before(const std::vector<Unit>& u, std::size_t i) {
  Wb prev = u[i - 1].cls, cur = u[i].cls;
  // A neighbour that does not exist counts as Other, which no joining rule accepts.
  Wb before = i >= 2 ? u[i - 2].cls : Wb::Other;
  Wb after = i + 1 < u.size() ? u[i + 1].cls : Wb::Other;
  if (prev == Wb::CR && cur == Wb::LF) return false;
  if (hard_break(prev) || hard_break(cur)) return true;
  if (u[i - 1].ends_zwj && cur == Wb::ExtPict) return false;
  if (prev == Wb::WSegSpace && cur == Wb::WSegSpace) return false;
  if (ah(prev) && ah(cur)) return false;
  // The two middle rules work as a pair. In "can't" this one sees n, the apostrophe and t and
  // keeps the apostrophe on; the next one, seen from t, keeps t on. In "can' " no letter follows,
  // so a boundary falls before the apostrophe.
  if (ah(prev) && mid_letter_q(cur) && ah(after)) return false;
  if (ah(before) && mid_letter_q(prev) && ah(cur)) return false;
  if (prev == Wb::HebrewLetter && cur == Wb::SingleQuote) return false;
  if (prev == Wb::HebrewLetter && cur == Wb::DoubleQuote && after == Wb::HebrewLetter) return false;
  if (before == Wb::HebrewLetter && prev == Wb::DoubleQuote && cur == Wb::HebrewLetter)
    return false;
  if (prev == Wb::Numeric && (cur == Wb::Numeric || ah(cur))) return false;
  if (ah(prev) && cur == Wb::Numeric) return false;
  // Digits follow the same pattern: "3.14" stays whole, since this rule joins the 1 to the point
  // and the next one joins the point to the 3.
  if (before == Wb::Numeric && mid_num_q(prev) && cur == Wb::Numeric) return false;
  if (prev == Wb::Numeric && mid_num_q(cur) && after == Wb::Numeric) return false;
  if (prev == Wb::Katakana && cur == Wb::Katakana) return false;
  if ((ah(prev) || prev == Wb::Numeric || prev == Wb::Katakana || prev == Wb::ExtendNumLet) &&
      cur == Wb::ExtendNumLet)
    return false;
  if (prev == Wb::ExtendNumLet && (ah(cur) || cur == Wb::Numeric || cur == Wb::Katakana))
    return false;
  if (prev == Wb::RegionalIndicator && cur == Wb::RegionalIndicator) {
    // Regional indicators pair up into flags, so the number of them before unit i decides. With
    // four in a row the counts before units 1, 2 and 3 are 1, 2 and 3, and only the even one gives
    // a boundary.
    std::size_t run = 0;
    for (std::size_t k = i; k > 0 && u[k - 1].cls == Wb::RegionalIndicator; --k) ++run;
    return run % 2 == 0;
  }
  return true;
}

// The first restart point at or after `pos`, looking at most a few
// thousand characters on.
std::size_t word_restart_after(std::string_view text, std::size_t pos) {
  std::size_t q = pos;
  for (int n = 0; q < text.size() && n < kMaxLookBack && !word_restart(text, q); ++n)
    q += char_at(text, q).len;
  return q;
}

std::size_t word_restart_before(std::string_view text, std::size_t pos) {
  std::size_t q = step_back(text, pos);
  for (int n = 0; q > 0 && n < kMaxLookBack && !word_restart(text, q); ++n) q = step_back(text, q);
  return q;
}

// Calls f(start, end, is_word) for each word segment from `from` (a
// boundary) on, a chunk between restart points at a time; stops when f
// returns false.
void for_each_word_segment(std::string_view text, std::size_t from,
                           const std::function<bool(std::size_t, std::size_t, bool)>& f) {
  constexpr std::size_t kChunk = 2048;
  std::vector<Unit> units;
  while (from < text.size()) {
    std::size_t chunk_end =
        from + kChunk >= text.size() ? text.size() : word_restart_after(text, from + kChunk);
    if (chunk_end <= from) chunk_end = text.size();
    units.clear();
    for (std::size_t i = from; i < chunk_end;) {
      Char c = char_at(text, i);
      Wb w = word_class(c.cp);
      // The same exception as in word_restart: nothing attaches to a line break, nor to an empty
      // list.
      bool attach = ignorable(w) && !units.empty() && !hard_break(units.back().cls);
      if (attach) {
        // Overwritten by each attached character, so it is true only when the joiner comes last.
        units.back().ends_zwj = w == Wb::ZWJ;
        units.back().alnum = units.back().alnum || is_alnum(c.cp);
      } else {
        units.push_back({i, w, w == Wb::ZWJ, is_alnum(c.cp)});
      }
      i += c.len;
    }
    std::size_t seg_start = from;
    bool word = false;
    for (std::size_t i = 0; i < units.size(); ++i) {
      if (i > 0 && word_break_before(units, i)) {
        if (!f(seg_start, units[i].start, word)) return;
        seg_start = units[i].start;
        word = false;
      }
      // One letter or number anywhere makes the whole segment a word; runs of spaces or
      // punctuation stay non-words, which the word moves skip.
      word = word || units[i].alnum;
    }
    if (!f(seg_start, chunk_end, word)) return;
    from = chunk_end;
  }
}

}  // namespace

// Moves an offset inside a character back to its first byte; an offset at or past the end becomes
// the text length. For "你", both 1 and 2 give 0.
std::size_t floor_boundary(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  while (pos > 0 && is_continuation(text[pos])) --pos;
  return pos;
}

std::size_t next_grapheme(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  std::size_t out = text.size();
  for_each_grapheme_start(text, grapheme_restart_before(text, pos, false), [&](std::size_t b) {
    // Strictly after pos, so a position inside a cluster goes to that cluster's end. In "e" plus a
    // combining acute (2 bytes) plus "x", the starts are 0 and 3, and both 0 and 1 give 3.
    if (b > pos) {
      out = b;
      return false;
    }
    return true;
  });
  return out;
}

std::size_t previous_grapheme(std::string_view text, std::size_t pos) {
  pos = std::min(pos, text.size());
  if (pos == 0) return 0;
  std::size_t out = 0;
  for_each_grapheme_start(text, grapheme_restart_before(text, pos, true), [&](std::size_t b) {
    if (b >= pos) return false;
    out = b;
    return true;
  });
  return out;
}

std::size_t grapheme_count(std::string_view text, std::size_t from, std::size_t to) {
  std::size_t n = 0;
  // Counts cluster starts in [from, to), so a cluster that begins before `to` counts even if it
  // reaches past it. `to` must not exceed the text length, or the closing call with that length
  // would be counted as well.
  for_each_grapheme_start(text, from, [&](std::size_t b) {
    if (b >= to) return false;
    ++n;
    return true;
  });
  return n;
}

std::size_t advance_graphemes(std::string_view text, std::size_t from, std::size_t to,
                              std::size_t column) {
  std::size_t n = 0, out = to;
  for_each_grapheme_start(text, from, [&](std::size_t b) {
    if (b >= to) return false;
    // The column is zero-based: 0 returns `from` when the range is not empty, and a column beyond
    // the range returns `to`. That lets a caret moving onto a shorter line stop at its end.
    if (n++ == column) {
      out = b;
      return false;
    }
    return true;
  });
  return out;
}

std::size_t next_word_end(std::string_view text, std::size_t pos) {
  pos = std::min(pos, text.size());
  std::size_t out = text.size();
  std::size_t from = pos == 0 ? 0 : word_restart_before(text, pos);
  // When pos is itself a restart point there is no need to rescan what lies before it.
  if (pos < text.size() && word_restart(text, pos)) from = pos;
  for_each_word_segment(text, from, [&](std::size_t, std::size_t end, bool word) {
    // From inside a word this gives that word's end, and from its end the next word's. In "foo
    // bar", 1 gives 3; 3 skips the space and gives 7. With no word ahead the result is the text
    // length.
    if (word && end > pos) {
      out = end;
      return false;
    }
    return true;
  });
  return out;
}

std::size_t previous_word_start(std::string_view text, std::size_t pos) {
  pos = std::min(pos, text.size());
  while (pos > 0) {
    std::size_t from = word_restart_before(text, pos);
    std::optional<std::size_t> found;
    for_each_word_segment(text, from, [&](std::size_t start, std::size_t, bool word) {
      if (start >= pos) return false;
      // Overwritten by each later word, so the last one starting before pos wins.
      if (word) found = start;
      return true;
    });
    if (found) return *found;
    // The stretch held only spaces or punctuation, so the search goes on from its start.
    // word_restart_before returns less than a non-zero pos, so the loop ends. In "foo ( " from 6,
    // pos moves to 5, then 4, and the next stretch finds "foo" at 0.
    pos = from;
  }
  return 0;
}

}  // namespace tarv::input
