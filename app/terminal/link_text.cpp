/*
 * Turns the units of text around a pointer cell into an ordered list of hits. hits_from_units
 * finds the pointer's unit, candidates() cuts overlapping ranges around it, and recognise() trims
 * each range, then reads it as a URL or as a path with an optional line. Results gather in one
 * shared list where the first hit with a given target wins, so the order of ranges and of add()
 * calls sets the priority. Ranges are unit indexes, not columns or bytes, and a reading that does
 * not hold the pointer after trimming yields nothing.
 */
#include "terminal/link_text.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <charconv>

#include "tarv/text/utf8.hpp"
#include "tarv/text/white_space.hpp"
#include "terminal/link_uri.hpp"

namespace tarv::app::terminal::links {
namespace {

bool ascii_alnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

// ASCII is settled before the utf8proc lookup. Letters of any script count, so a path written
// wholly in Chinese passes; combining marks do not count.
bool unicode_alnum(char32_t c) {
  if (ascii_alnum(c)) return true;
  if (c < 0x80) return false;
  switch (utf8proc_category(utf8proc_int32_t(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO: return true;
    default: return false;
  }
}

bool control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Invalid bytes are stepped over and never reach the predicate.
bool any_char(std::string_view s, bool (*pred)(char32_t)) {
  for (std::size_t i = 0; i < s.size();) {
    const auto step = text::decode_utf8(s, i);
    if (step.valid() && pred(step.scalar)) return true;
    i += step.length;
  }
  return false;
}

// The views exclude the literal's terminator, so the 0 that first() gives for an empty unit is in
// no set.
bool in(char32_t c, std::u32string_view set) { return set.find(c) != std::u32string_view::npos; }

// Openers, closers and quotes trimmed from both ends of a candidate.
constexpr std::u32string_view kBrackets = U"\"'`()<>[]\u2018\u2019\u201C\u201D《》「」『』【】（）";
// Sentence punctuation trimmed from the end as well.
constexpr std::u32string_view kSentenceEnd = U"!,.:;?！，：；？、。";
// ASCII colon, dot, slash, backslash, # and ~ are absent, which keeps tokens such as main.rs:12:5
// or a.cpp#L12 in one piece. The fullwidth colon does separate.
constexpr std::u32string_view kSeparators =
    U"\"'()*,;<>[]`|\u00B7\u2014\u2018\u2019\u201C\u201D\u2190\u2192\u2502\u2503"
    U"\u3001\u3002\u300A\u300B\u300C\u300D\u300E\u300F\u3010\u3011"
    U"\uFF01\uFF08\uFF09\uFF0C\uFF1A\uFF1B\uFF1F";

// Ten digits are enough for 4294967295 and cannot overflow the 64-bit value, so the range check
// afterwards is exact. 0 and 9999999999 both give none, as does a number padded beyond ten digits.
std::optional<std::uint32_t> line_number(std::string_view digits) {
  std::uint64_t v = 0;
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc{} || ptr != digits.data() + digits.size()) return std::nullopt;
  if (v < 1 || v > 0xFFFFFFFFull) return std::nullopt;
  return std::uint32_t(v);
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

using Range = std::pair<std::size_t, std::size_t>;  // [first, second) into the units

// Works for one call only: it borrows the units and the request, and p must be a valid index
// before any method runs.
struct Recogniser {
  std::span<const Unit> units;
  const Recognise& r;
  std::size_t p = 0;  // the pointer's unit
  std::vector<Hit> hits;

  bool holds_pointer(Range x) const { return x.first <= p && p < x.second; }

  Range trimmed(Range x) const {
    auto [b, e] = trim_units(units.subspan(x.first, x.second - x.first));
    return {x.first + b, x.first + e};
  }

  bool spells(const Range& t, std::size_t j, std::string_view word) const {
    if (t.second - (t.first + j) < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
      if (units[t.first + j + k].text != word.substr(k, 1)) return false;
    }
    return true;
  }

  // Whether a new candidate may start at unit j of t. Needs j >= 1, since it reads the unit
  // before. Starts are a non-ASCII to ASCII switch, a known scheme, or the text after a colon:
  // "error:src/a.cpp:12" yields "src/a.cpp:12".
  bool boundary(const Range& t, std::size_t j) const {
    const Unit& prev = units[t.first + j - 1];
    const Unit& cur = units[t.first + j];
    const char32_t c = cur.first();
    const bool script_switch = prev.first() >= 0x80 && (ascii_alnum(c) || in(c, U"\\_~./"));
    const bool scheme =
        spells(t, j, "https://") || spells(t, j, "http://") || spells(t, j, "mailto:");
    if (prev.text != ":") return script_switch || scheme;
    // Keeps "C:/x" whole: j is 2, unit 0 is a letter and unit 2 is a slash, so the colon belongs
    // to a drive.
    const bool drive =
        j == 2 && ascii_letter(units[t.first].first()) && in(units[t.first + 2].first(), U"/\\");
    // The colon of "://" does not split the scheme from its address.
    const bool slashes =
        cur.text == "/" && t.first + j + 1 < t.second && units[t.first + j + 1].text == "/";
    if (slashes || drive) return script_switch || scheme;
    // A tail of only digits and colons is a line suffix. In "main.rs:12:5" neither colon starts a
    // candidate, as "12:5" and "5" name no file.
    bool numeric_tail = true;
    for (std::size_t k = t.first + j; k < t.second; ++k) {
      const char32_t f = units[k].first();
      numeric_tail = numeric_tail && (ascii_digit(f) || f == ':');
    }
    return script_switch || scheme || !numeric_tail;
  }

  // Emits the whole region first, then the pointer's token, then the token's suffixes from longest
  // to shortest, and repeats this for the run of equal colours and underline and for the run of
  // equal style. Ranges may repeat; duplicates fall away when hits are added.
  std::vector<Range> candidates() const {
    std::vector<Range> out;
    const Range whole{0, units.size()};
    std::vector<Range> pieces{whole};
    Range chrome{p, p + 1}, style{p, p + 1};
    while (chrome.first > 0 && units[chrome.first - 1].same_chrome(units[p])) --chrome.first;
    while (chrome.second < units.size() && units[chrome.second].same_chrome(units[p]))
      ++chrome.second;
    while (style.first > 0 && units[style.first - 1].same_style(units[p])) --style.first;
    while (style.second < units.size() && units[style.second].same_style(units[p])) ++style.second;
    if (chrome != whole) pieces.push_back(chrome);
    if (style != whole && style != chrome) pieces.push_back(style);

    for (const Range& piece : pieces) {
      // The untrimmed piece is offered with its separators, so a name with spaces such as "my
      // file.txt" gets a reading before the token "file.txt" does.
      out.push_back(piece);
      Range around{p, p + 1};
      while (around.first > piece.first && !is_separator(units[around.first - 1])) --around.first;
      while (around.second < piece.second && !is_separator(units[around.second])) ++around.second;
      Range t;
      if (around != piece) {
        out.push_back(around);
        t = trimmed(around);
      } else {
        t = trimmed(piece);
      }
      // A boundary lies between two units, so shorter ranges, including an empty one, have none.
      if (t.second - t.first < 2) continue;
      for (std::size_t j = 1; t.first + j < t.second; ++j) {
        if (boundary(t, j) && holds_pointer({t.first + j, t.second})) {
          out.push_back({t.first + j, t.second});
        }
      }
    }
    return out;
  }

  void add(std::vector<Span> spans, Target target) {
    const bool url = std::holds_alternative<UrlTarget>(target);
    // show_missing concerns paths that fail to resolve, so URL hits never carry it.
    push_unique_hit(hits, Hit{std::move(spans), std::move(target), r.is_explicit,
                              url ? false : r.show_missing});
  }

  void recognise(Range slice, bool allow_url) {
    const Range t = trimmed(slice);
    if (t.first >= t.second || !holds_pointer(t)) return;
    const auto tu = units.subspan(t.first, t.second - t.first);
    std::string text;
    for (const Unit& u : tu) text += u.text;
    std::vector<Span> spans = spans_for_units(tu);

    if (allow_url && !r.no_url) {
      // Non-ASCII units drawn in other colours or underline than the pointer's unit are taken as
      // surrounding prose, and the range is then not tried as a URL.
      const bool foreign = std::any_of(tu.begin(), tu.end(), [&](const Unit& u) {
        return u.first() >= 0x80 && !u.same_chrome(units[p]);
      });
      if (!foreign) {
        // An accepted URL ends the reading; the same text is not offered as a path too.
        if (auto url = safe_link(text)) return add(std::move(spans), UrlTarget{std::move(*url)});
      }
    }
    // Text that looks like a URL but was not accepted, or was not allowed to be one, must not come
    // back as a path.
    if (text.find("://") != std::string::npos || text.starts_with("mailto:")) return;
    if (any_char(text, control)) return;

    std::string_view path;
    std::optional<std::uint32_t> line;
    if (const auto hash = text.rfind("#L"); hash != std::string::npos) {
      line = parse_line_fragment(std::string_view(text).substr(hash + 2));
      path = line ? std::string_view(text).substr(0, hash) : std::string_view(text);
    } else {
      // "main.rs::12" leaves "main.rs:" here, and the loop below strips the remaining colon.
      std::tie(path, line) = split_colon_line_suffix(text);
    }
    while (path.ends_with(':')) path.remove_suffix(1);
    if (path.empty() || path.size() > 1024) return;

    // With a slash, one letter or digit is enough, which drops "/" or "../..". Without one, the
    // text must pass as a bare file name.
    if (path.find_first_of("/\\") != std::string_view::npos) {
      if (!any_char(path, unicode_alnum)) return;
    } else {
      const auto dot = path.rfind('.');
      if (dot == std::string_view::npos) return;
      if (!is_bare_file_name(path.substr(0, dot), path.substr(dot + 1))) return;
    }

    // The joined path goes in ahead of the path as written, so it is tried first. The spans are
    // copied here because the second add moves them.
    if (r.parent) {
      if (auto joined = join(*r.parent, path)) add(spans, PathTarget{std::move(*joined), line});
    }
    add(std::move(spans), PathTarget{std::string(path), line});
  }

  // The path joined with the link's folder, when it is relative; a folder
  // named in the text that is the link's folder itself is not doubled.
  static std::optional<std::string> join(std::string_view parent, std::string_view path) {
    if (path == "./" || path == ".\\") return std::nullopt;
    std::string_view q = path;
    if (q.starts_with("./") || q.starts_with(".\\")) q.remove_prefix(2);
    // Absolute, home and drive paths do not depend on the folder, so they get no joined reading.
    if (q.empty() || q[0] == '/' || q[0] == '\\') return std::nullopt;
    if (q.size() > 1) {
      if (q.starts_with("~/") || q.starts_with("~\\")) return std::nullopt;
      if (ascii_letter(char32_t(q[0])) && q[1] == ':') return std::nullopt;
    } else if (q == "~") {
      return std::nullopt;
    }
    std::string base(parent), rel(q);
    std::replace(base.begin(), base.end(), '\\', '/');
    std::replace(rel.begin(), rel.end(), '\\', '/');
    while (base.ends_with('/')) base.pop_back();
    // With parent "/home/u/src" and path "src/a.cpp", the head "src" matches the end of the
    // parent, giving "/home/u/src/a.cpp" rather than "/home/u/src/src/a.cpp". Comparison is on
    // forward slashes, and the leading "/" in the test stops "src" from matching "mysrc".
    if (const auto slash = rel.rfind('/'); slash != std::string::npos) {
      const std::string head = rel.substr(0, slash), tail = rel.substr(slash + 1);
      if (!head.empty() && !tail.empty() && (base == head || base.ends_with("/" + head))) {
        return base + "/" + tail;
      }
    }
    if (parent == "/") return "/" + std::string(q);
    std::string_view trimmed_parent = parent;
    while (!trimmed_parent.empty() &&
           (trimmed_parent.back() == '/' || trimmed_parent.back() == '\\'))
      trimmed_parent.remove_suffix(1);
    return std::string(trimmed_parent) + "/" + std::string(q);
  }
};

}  // namespace

// Invalid UTF-8 yields the replacement character, which the callers treat like any other non-ASCII
// character.
char32_t Unit::first() const {
  if (text.empty()) return 0;
  const auto step = text::decode_utf8(text, 0);
  return step.valid() ? step.scalar : text::kReplacementCharacter;
}

bool Unit::is_blank() const {
  for (std::size_t i = 0; i < text.size();) {
    const auto step = text::decode_utf8(text, i);
    if (!step.valid() || !text::is_white_space(step.scalar)) return false;
    i += step.length;
  }
  return true;
}

std::vector<Span> spans_for_units(std::span<const Unit> units) {
  std::vector<Span> spans;
  for (const Unit& u : units) {
    // A gap in columns or a new row starts another span, so a link wrapped over two rows has at
    // least two.
    if (!spans.empty() && spans.back().row == u.row && spans.back().end == u.start) {
      spans.back().end = u.end;
    } else {
      spans.push_back({std::uint16_t(u.row), u.start, u.end});
    }
  }
  return spans;
}

std::vector<Span> non_empty_spans(std::span<const Unit> first, std::span<const Unit> second) {
  auto spans = spans_for_units(first);
  return spans.empty() ? spans_for_units(second) : spans;
}

// Only targets are compared, so a later hit's spans and flags are dropped with it.
void push_unique_hit(std::vector<Hit>& hits, Hit hit) {
  for (const Hit& h : hits) {
    if (h.target == hit.target) return;
  }
  hits.push_back(std::move(hit));
}

std::pair<std::string_view, std::optional<std::uint32_t>> split_colon_line_suffix(
    std::string_view text) {
  const auto colon = text.rfind(':');
  // The suffix is removed even when its number is out of range; only the line is then lost.
  if (colon == std::string_view::npos || !all_digits(text.substr(colon + 1))) return {text, {}};
  const std::string_view last = text.substr(colon + 1), before = text.substr(0, colon);
  // path:line:column keeps the line and drops the column.
  if (const auto c2 = before.rfind(':');
      c2 != std::string_view::npos && all_digits(before.substr(c2 + 1))) {
    return {before.substr(0, c2), line_number(before.substr(c2 + 1))};
  }
  return {before, line_number(last)};
}

std::optional<std::uint32_t> parse_line_fragment(std::string_view text) {
  if (text.starts_with('L') || text.starts_with('l')) text.remove_prefix(1);
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  if (n == 0) return std::nullopt;
  // The rest may hold only what a range or column uses, so "12-L20" passes and "12x" fails as a
  // whole.
  for (const char c : text.substr(n)) {
    if (!((c >= '0' && c <= '9') || std::string_view("-:CLcl").find(c) != std::string_view::npos))
      return std::nullopt;
  }
  return line_number(text.substr(0, n));
}

bool is_bare_file_name(std::string_view stem, std::string_view ext) {
  // Rejects numbers such as "3.14" or "1.2.3".
  if (stem.empty() || std::all_of(stem.begin(), stem.end(),
                                  [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
    return false;
  if (ext.empty() || ext.size() > 8) return false;
  if (!std::all_of(ext.begin(), ext.end(), [](char c) { return ascii_alnum(char32_t(c)); }))
    return false;
  if (!std::any_of(ext.begin(), ext.end(), [](char c) { return ascii_letter(char32_t(c)); }))
    return false;
  // The short list keeps abbreviations out: "i.e" has the extension "e" and is refused, while
  // "main.c" passes.
  return ext.size() > 1 || std::string_view("cdhmrsv").find(ext[0]) != std::string_view::npos;
}

std::pair<std::size_t, std::size_t> trim_units(std::span<const Unit> units) {
  std::size_t b = 0, e = units.size();
  while (b < e && units[b].is_blank()) ++b;
  while (e > b && units[e - 1].is_blank()) --e;
  while (b < e && (units[b].is_blank() || in(units[b].first(), kBrackets))) ++b;
  // Sentence punctuation goes from the end only, so the leading dot of "./run.sh" or ".gitignore"
  // survives while "notes.txt." loses its full stop.
  while (e > b && (units[e - 1].is_blank() || in(units[e - 1].first(), kBrackets) ||
                   in(units[e - 1].first(), kSentenceEnd)))
    --e;
  return {b, e};
}

bool is_separator(const Unit& u) { return u.is_blank() || in(u.first(), kSeparators); }

std::vector<Hit> hits_from_units(std::span<const Unit> units, const Recognise& r) {
  Recogniser rec{units, r, 0, {}};
  const auto it = std::find_if(units.begin(), units.end(),
                               [&](const Unit& u) { return u.contains(r.row, r.col); });
  if (it == units.end()) return {};
  rec.p = std::size_t(it - units.begin());
  for (const Range& c : rec.candidates()) {
    rec.recognise(c, true);
    // A path directly followed by CJK text: the ASCII part alone.
    const Range t = rec.trimmed(c);
    // For "src/a.cpp在这里" the cut falls after the final "p" and adds "src/a.cpp". Each such switch
    // in the range is tried, provided the pointer lies before the cut. URLs are off here, since a
    // shortened address would be a different link.
    for (std::size_t i = t.first + 1; i < t.second; ++i) {
      if (ascii_alnum(units[i - 1].first()) && units[i].first() >= 0x80 &&
          rec.holds_pointer({t.first, i})) {
        rec.recognise({t.first, i}, false);
      }
    }
  }
  // A member is not moved implicitly on return, so without std::move the list would be copied.
  return std::move(rec.hits);
}

}  // namespace tarv::app::terminal::links
