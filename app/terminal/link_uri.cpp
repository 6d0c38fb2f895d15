/*
 * Decides whether link text may be opened, turns file URIs into local paths, and rebuilds OSC 8
 * URIs that were cut at a 0x9C byte. A file URI is split into fragment, query, authority and path
 * while still escaped; the authority is checked against this machine, and then the path is
 * decoded. For a cut link, the units are first split into head and label, the label can be trimmed
 * of blanks, and the repair then looks in the label for the lost character. Nothing is kept
 * between calls, and refusal is reported as an empty optional.
 */
#include "terminal/link_uri.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>

#include "tarv/text/utf8.hpp"

namespace tarv::app::terminal::links {
namespace {

constexpr std::size_t kMaxUri = 65536;
constexpr std::size_t kMaxPath = 4096;

// Works on decoded characters, so U+009C written as C2 9C counts as a control, while a stray 0x9C
// byte is an invalid step and is passed over. Callers that need valid UTF-8 have to test that
// separately.
bool has_control(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto step = text::decode_utf8(s, i);
    if (step.valid() && (step.scalar < 0x20 || (step.scalar >= 0x7F && step.scalar <= 0x9F)))
      return true;
    i += step.length;
  }
  return false;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

bool istarts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && iequal(s.substr(0, prefix.size()), prefix);
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_sep(char32_t c) { return c == '/' || c == '\\'; }

// Matches the suffix in all lower or all upper case; a mixed form such as ".Local" stays on the
// name.
std::string_view strip_local(std::string_view s) {
  if (s.size() >= 6 && (s.ends_with(".local") || s.ends_with(".LOCAL"))) s.remove_suffix(6);
  return s;
}

std::optional<std::uint32_t> decimal_line(std::string_view v) {
  // Ten digits is the length of 4294967295, so the 64-bit sum cannot overflow before the range
  // check below. Leading zeros count towards the ten.
  if (v.empty() || v.size() > 10) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + std::uint64_t(c - '0');
  }
  if (n < 1 || n > 0xFFFFFFFFull) return std::nullopt;
  return std::uint32_t(n);
}

// Returns the first "L" (capital only) or "line" (any case) parameter whose value is a usable
// number. A bad value does not end the search: "line=x&L=+12" skips the first and gives 12.
std::optional<std::uint32_t> query_line(std::string_view query) {
  while (true) {
    const auto amp = query.find('&');
    std::string_view param = query.substr(0, amp);
    const auto eq = param.find('=');
    if (eq != std::string_view::npos) {
      const std::string_view name = param.substr(0, eq);
      std::string_view value = param.substr(eq + 1);
      if ((name == "L" || iequal(name, "line")) && value != "+" && value != "-") {
        if (value.starts_with('+')) value.remove_prefix(1);
        if (auto line = decimal_line(value)) return line;
      }
    }
    // Without a further "&", the substr above already took the whole remainder, so this was the
    // last parameter.
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

std::u32string chars(std::string_view s) { return text::decode_utf8(s); }

// Treats "/" and "\" as equal, so a label written with one kind of separator can match a path
// written with the other.
bool same_char(char32_t a, char32_t b) { return a == b || (is_sep(a) && is_sep(b)); }

}  // namespace

std::optional<std::string> safe_link(std::string_view text) {
  if (text.size() > kMaxUri || has_control(text)) return std::nullopt;
  if ((text.starts_with("https://") && text.size() > 8) ||
      (text.starts_with("http://") && text.size() > 7) ||
      (text.starts_with("mailto:") && text.size() > 7)) {
    return std::string(text);
  }
  return std::nullopt;
}

std::optional<std::string> askable_link(std::string_view text) {
  if (text.size() > kMaxUri || has_control(text) || !text::is_valid_utf8(text)) return std::nullopt;
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size())
    return std::nullopt;
  const auto scheme = text.substr(0, colon);
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(scheme[0])) return std::nullopt;
  for (char c : scheme)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
      return std::nullopt;
  // The lowered copy serves the comparison alone, so "FILE:" is refused too; the caller gets the
  // text back in its own case.
  std::string lower(scheme);
  for (auto& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower == "file") return std::nullopt;
  return std::string(text);
}

// Validation runs on the decoded bytes, not the input: "%0A" is refused as a control character,
// and "%C3%A9" is judged as one character rather than two escapes. "+" is left as it is.
std::optional<std::string> percent_decode_uri(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // An escape needs two more bytes, so a text ending in "%" or "%4" is refused before the reads
    // below could pass its end.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += char(hi * 16 + lo);
    i += 2;
  }
  if (!text::is_valid_utf8(out) || has_control(out)) return std::nullopt;
  return out;
}

std::optional<std::string> local_hostname() {
  std::array<char, HOST_NAME_MAX + 1> buf{};
  // The call is given one byte less than the zeroed buffer, so the last byte stays zero and the
  // name is terminated even if it was truncated.
  if (::gethostname(buf.data(), buf.size() - 1) != 0 || buf[0] == '\0') return std::nullopt;
  return std::string(buf.data());
}

bool authority_is_local(std::string_view authority) {
  const auto host = local_hostname();
  return authority_is_local(authority,
                            host ? std::optional<std::string_view>(*host) : std::nullopt);
}

bool authority_is_local(std::string_view authority, std::optional<std::string_view> host) {
  if (authority.empty()) return true;
  // Both fixed names are nine bytes long, so one length test covers them.
  if (authority.size() == 9 && (iequal(authority, "localhost") || authority == "127.0.0.1"))
    return true;
  if (!host || host->empty()) return false;
  if (iequal(authority, *host)) return true;
  // Strips both sides, so "box.local" matches a host called "box" and the reverse.
  return iequal(strip_local(authority), strip_local(*host));
}

std::optional<FileUri> parse_file_uri(std::string_view text) {
  const auto host = local_hostname();
  return parse_file_uri(text, host ? std::optional<std::string_view>(*host) : std::nullopt);
}

std::optional<FileUri> parse_file_uri(std::string_view text, std::optional<std::string_view> host) {
  if (text.size() > kMaxUri || has_control(text)) return std::nullopt;
  std::string_view rest;
  bool authority = false;
  if (istarts_with(text, "file://")) {
    rest = text.substr(7), authority = true;
  } else if (istarts_with(text, "file:/")) {
    rest = text.substr(5);
  } else {
    return std::nullopt;
  }
  std::optional<std::string_view> fragment, query;
  // The fragment is cut before the query, so a "?" after "#" belongs to the fragment. Both cuts
  // come before decoding, so "%23" and "%3F" remain part of the path instead of ending it.
  if (const auto h = rest.find('#'); h != std::string_view::npos) {
    fragment = rest.substr(h + 1), rest = rest.substr(0, h);
  }
  if (const auto q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1), rest = rest.substr(0, q);
  }
  std::optional<std::uint32_t> line;
  if (fragment) line = parse_line_fragment(*fragment);
  // A line from the fragment wins; the query is consulted when the fragment gave none.
  if (!line && query) line = query_line(*query);

  std::string raw;
  if (!authority || rest.starts_with('/')) {
    raw = rest;
  } else {
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto auth = percent_decode_uri(rest.substr(0, slash));
    if (!auth) return std::nullopt;
    const std::string_view after = rest.substr(slash + 1);
    if (auth->size() == 2 && ascii_letter((*auth)[0]) && (*auth)[1] == ':') {
      raw = *auth + "/" + std::string(after);
    } else if (authority_is_local(*auth, host)) {
      raw = "/" + std::string(after);
    } else {
      return std::nullopt;  // a file on another machine is never opened here
    }
  }
  auto path = percent_decode_uri(raw);
  if (!path) return std::nullopt;
  if (path->size() >= 3 && (*path)[0] == '/' && ascii_letter((*path)[1]) && (*path)[2] == ':')
    path->erase(0, 1);
  // A line suffix on the path itself is tried last, so a fragment or query line leaves the path
  // whole. It is also left whole when removing the suffix would empty it.
  if (!line) {
    const auto [p, l] = split_colon_line_suffix(*path);
    if (l && !p.empty()) {
      line = l;
      *path = std::string(p);
    }
  }
  // The limit applies to the decoded path, which can be much shorter than its escaped form.
  if (path->empty() || path->size() > kMaxPath) return std::nullopt;
  return FileUri{std::move(*path), line};
}

// A path ending in a separator counts as the folder itself: "/a/b/" gives "/a/b", while "/a/b"
// gives "/a". The root stays "/", and a path without any separator has no folder.
std::optional<std::string> file_uri_parent_dir(std::string_view text) {
  const auto uri = parse_file_uri(text);
  if (!uri) return std::nullopt;
  std::string_view p = uri->path;
  if (p.ends_with('/') || p.ends_with('\\')) {
    while (!p.empty() && (p.back() == '/' || p.back() == '\\')) p.remove_suffix(1);
    return p.empty() ? std::string("/") : std::string(p);
  }
  const auto sep = p.find_last_of("/\\");
  if (sep == std::string_view::npos) return std::nullopt;
  if (sep == 0) return std::string("/");
  return std::string(p.substr(0, sep));
}

// The head is the leading run of units that share the first unit's chrome. Later runs that look
// like the head repeated on another row are removed from the body as well, but their text is not
// added to head_text.
std::optional<Osc8Layout> partition_osc8_units(std::span<const Unit> units, std::size_t row,
                                               std::uint16_t col, bool strict) {
  const auto pointer =
      std::find_if(units.begin(), units.end(), [&](const Unit& u) { return u.contains(row, col); });
  if (pointer == units.end()) return std::nullopt;
  const std::size_t p = std::size_t(pointer - units.begin()), n = units.size();
  // The result for a link that is not split: all units are body and the pointer is not in the
  // head. Reading units[0] below is valid because a unit holding the pointer was found.
  Osc8Layout none;
  none.body.assign(units.begin(), units.end());
  std::size_t h = 1;
  while (h < n && units[h].same_chrome(units[0])) ++h;
  if (h >= n) return none;
  const auto underlined_from = [&](std::size_t from) {
    return std::any_of(units.begin() + std::ptrdiff_t(from), units.end(),
                       [](const Unit& u) { return u.underline != 5; });
  };
  const bool first_plain = units[0].underline == 5;
  // An underline value of 5 is taken as plain. Strict mode wants a plain first unit and an
  // underlined one after the first run; otherwise either sign is enough to go on.
  const bool examine =
      strict ? (first_plain && underlined_from(h)) : (first_plain || underlined_from(h));
  if (!examine) return none;

  std::vector<bool> excluded(n, false);
  Osc8Layout layout;
  layout.split = true;
  for (std::size_t i = 0; i < h; ++i) layout.head_text += units[i].text, excluded[i] = true;
  for (std::size_t u = h; u < n;) {
    // A repeat can begin only at the first unit of a row and must carry the head's chrome. Since u
    // starts at h, which is at least 1, units[u - 1] exists.
    if (units[u].row == units[u - 1].row || !units[u].same_chrome(units[0])) {
      ++u;
      continue;
    }
    std::size_t e = u + 1;
    while (e < n && units[e].row == units[u].row && units[e].same_chrome(units[0])) ++e;
    const bool differs_later = std::any_of(units.begin() + std::ptrdiff_t(e), units.end(),
                                           [&](const Unit& x) { return !x.same_chrome(units[0]); });
    bool same_row = e < n && units[e].row == units[u].row;
    // In strict mode, other chrome following on the row is not enough; something from there to the
    // row's end must be underlined.
    if (same_row && strict) {
      same_row = false;
      for (std::size_t k = e; k < n && units[k].row == units[u].row; ++k) {
        same_row = same_row || units[k].underline != 5;
      }
    }
    std::string joined;
    for (std::size_t k = u; k < e; ++k) joined += units[k].text;
    // A run is dropped only if label-like units still follow it, and it either shares its row with
    // what follows or repeats the head's text exactly. Without the first condition, a label ending
    // in the head's style could lose its end.
    if (differs_later && (same_row || joined == layout.head_text)) {
      for (std::size_t k = u; k < e; ++k) excluded[k] = true;
      u = e;
    } else {
      ++u;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!excluded[i]) layout.body.push_back(units[i]);
  }
  // Also true when the pointer is on a repeated head, not just the first one.
  layout.cursor_in_head = excluded[p];
  return layout;
}

// A row of blanks alone disappears. Indentation of later rows is kept; only the first remaining
// row loses its leading blanks.
std::vector<Unit> trim_row_trailing_blank_units(std::span<const Unit> units) {
  std::vector<Unit> out;
  for (std::size_t i = 0; i < units.size();) {
    std::size_t e = i;
    while (e < units.size() && units[e].row == units[i].row) ++e;
    std::size_t last = e;
    while (last > i && units[last - 1].is_blank()) --last;
    out.insert(out.end(), units.begin() + std::ptrdiff_t(i), units.begin() + std::ptrdiff_t(last));
    i = e;
  }
  std::size_t b = 0, e = out.size();
  while (b < e && out[b].is_blank()) ++b;
  while (e > b && out[e - 1].is_blank()) --e;
  return {out.begin() + std::ptrdiff_t(b), out.begin() + std::ptrdiff_t(e)};
}

std::optional<std::string> repair_corrupted_osc8_uri(
    std::string_view uri_bytes, std::string_view base_text, std::string_view cut_bytes,
    std::string_view head_text, std::span<const Unit> body, std::span<const Unit> trimmed_body) {
  // The cheap repair puts the lost 0x9C back between the kept bytes and the head. With E4 B8 kept,
  // E4 B8 9C is whole again. For E4 9C 80 it fails if the final 80 reached the screen as U+FFFD,
  // and the label has to supply the character.
  if (!cut_bytes.empty()) {
    std::string whole = std::string(uri_bytes) + '\x9C' + std::string(head_text);
    if (text::is_valid_utf8(whole)) return whole;
  }
  // Leading U+FFFD characters, three bytes each, stand for leftover bytes of the broken character.
  // They are skipped so that head_rest starts with the text after it.
  std::size_t skip = 0;
  while (head_text.substr(skip).starts_with("\xEF\xBF\xBD")) skip += 3;
  if (cut_bytes.empty() && head_text.empty()) return std::nullopt;
  const std::string_view head_rest = head_text.substr(skip);

  // The label shows readable text, so the comparison uses the decoded path or URI where decoding
  // works, and the raw text otherwise.
  std::string base_s;
  if (auto f = parse_file_uri(base_text)) {
    base_s = f->path;
  } else if (auto d = percent_decode_uri(base_text)) {
    base_s = *d;
  } else {
    base_s = base_text;
  }
  const std::u32string base = chars(base_s);
  const std::u32string tail = chars(percent_decode_uri(head_rest).value_or(std::string(head_rest)));
  const bool base_ends_sep = !base.empty() && is_sep(base.back());

  std::string a, b;
  for (const Unit& u : trimmed_body) a += u.text;
  for (const Unit& u : body) b += u.text;
  // The trimmed label is tried first; the untrimmed one is used only if it differs and the first
  // gave no match.
  std::vector<std::string> labels{a};
  if (b != a) labels.push_back(b);

  for (const std::string& label : labels) {
    std::optional<char32_t> best;
    std::size_t best_i = 0, best_j = 0;
    for (std::size_t l = 0; l < label.size();) {
      const auto step = text::decode_utf8(label, l);
      if (!step.valid()) {
        l += step.length;
        continue;
      }
      const std::string_view form = std::string_view(label).substr(l, step.length);
      // With cut bytes, a candidate must begin with exactly those bytes followed by 0x9C. Without
      // them, any character containing a 0x9C byte qualifies.
      bool fits;
      if (!cut_bytes.empty()) {
        fits = form.size() > cut_bytes.size() && form.starts_with(cut_bytes) &&
               std::uint8_t(form[cut_bytes.size()]) == 0x9C;
      } else {
        fits = form.find('\x9C') != std::string_view::npos;
      }
      if (fits) {
        const std::u32string before = chars(std::string_view(label).substr(0, l));
        const std::u32string after = chars(std::string_view(label).substr(l + step.length));
        // i counts characters that agree backwards from the candidate with the end of the base, j
        // those that agree forwards with the tail. For base "/home/u/src/", tail ".txt" and label
        // "src/X.txt" with candidate X, both are 4.
        std::size_t i = 0, j = 0;
        while (i < base.size() && i < before.size() &&
               same_char(base[base.size() - 1 - i], before[before.size() - 1 - i]))
          ++i;
        while (j < tail.size() && j < after.size() && same_char(tail[j], after[j])) ++j;
        // Cut bytes already narrow the character, so one matching neighbour is enough, or none if
        // the label starts with the candidate and the base ends in a separator. Without cut bytes
        // more context is needed: two before, one on each side, or two after a base ending in a
        // separator.
        bool accepted;
        if (!cut_bytes.empty()) {
          accepted = !(i == 0 && j == 0 && !(base_ends_sep && l == 0));
        } else {
          accepted = i >= 2 || (i == 1 && j >= 1) || (j >= 2 && base_ends_sep);
        }
        // The most matching neighbours win, then the longer match before the candidate; on a full
        // tie the earlier candidate stays.
        if (accepted &&
            (!best || i + j > best_i + best_j || (i + j == best_i + best_j && i > best_i))) {
          best = step.scalar, best_i = i, best_j = j;
        }
      }
      l += step.length;
    }
    if (best) {
      // Built from the base as given, not from the decoded copy used for matching, so its existing
      // escapes survive.
      std::string out(base_text);
      text::append_utf8(out, *best);
      out += head_rest;
      return out;
    }
  }
  return std::nullopt;
}

}  // namespace tarv::app::terminal::links
