/*
 * Text functions that scan HTML with searches and single passes, without building a tree, and keep
 * no state between calls. Lowering changes no lengths, so extract_html_attr and
 * extract_summary_from_html_fragment search a lowered copy and use the offsets found there to cut
 * from the original. The summary extractor chains the others: it strips tags, trims, then decodes
 * references. Optional results are empty when the piece looked for is missing or unclosed.
 */
#include "markdown/html.hpp"

#include <array>
#include <cstdint>

#include "tarv/text/utf8.hpp"
#include "tarv/text/white_space.hpp"

namespace tarv::markdown {

// Bytes outside A to Z, including those of multi-byte UTF-8 characters, stay as they are, and the
// length never changes; callers rely on both.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::string strip_comments(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    std::size_t open = text.find("<!--", pos);
    if (open == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, open - pos));
    // Starts after the four opening bytes, so the dashes of `<!-->` do not also close it.
    std::size_t close = text.find("-->", open + 4);
    if (close == std::string_view::npos) break;
    pos = close + 3;
  }
  return out;
}

// A lone `>` vanishes by itself, while a `<` drops everything up to the next `>` or the end of the
// text.
std::string strip_html_tags(std::string_view text) {
  std::string out;
  bool in_tag = false;
  for (char c : text) {
    if (c == '<') {
      in_tag = true;
    } else if (c == '>') {
      in_tag = false;
    } else if (!in_tag) {
      out.push_back(c);
    }
  }
  return out;
}

// Matches `open` as a whole word: `<details open>` counts, `data-open` and `opened` do not. An `=`
// may follow, so `open=""` counts too.
bool has_boolean_attr(std::string_view tag) {
  auto after_ok = [&](std::size_t i) {
    if (i >= tag.size()) return true;
    char c = tag[i];
    return c == '\t' || c == '\n' || c == ' ' || c == '/' || c == '=' || c == '>';
  };
  auto before_ok = [](char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
  };
  // A rejected match moves the search on by one byte, so a real `open` after `opened` is still
  // found.
  for (std::size_t i = tag.find("open"); i != std::string_view::npos; i = tag.find("open", i + 1)) {
    if ((i == 0 || before_ok(tag[i - 1])) && after_ok(i + 4)) return true;
  }
  return false;
}

std::optional<std::string> extract_html_attr(std::string_view tag, std::string_view name) {
  std::string lower = ascii_lower(tag);
  // The double-quoted form is tried over the whole tag first. A missing or unclosed one falls
  // through to single quotes; an unquoted value is not found.
  for (char quote : {'"', '\''}) {
    std::string pattern = std::string(ascii_lower(name)) + "=" + quote;
    std::size_t at = lower.find(pattern);
    if (at == std::string::npos) continue;
    std::size_t start = at + pattern.size();
    std::size_t end = tag.find(quote, start);
    if (end == std::string_view::npos) continue;
    // Cut from tag, not from the lowered copy: `SRC="A.png"` asked for as `src` gives `A.png`.
    return std::string(tag.substr(start, end - start));
  }
  return std::nullopt;
}

namespace {

// The value of a numeric reference's digits; nothing when they are not a
// number of that base. A number that overflows reports `overflow`.
std::optional<std::uint64_t> parse_number(std::string_view digits, int base, bool& overflow) {
  // One leading plus is accepted, but a plus alone still has no digits and is refused.
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    v = v * std::uint64_t(base) + std::uint64_t(d);
    // The flag is only ever set here, so the caller must start it at false. Scanning goes on
    // because a bad digit further along must still give nothing.
    if (v > 0xFFFFFFFFull) overflow = true;
    if (overflow) v = 0x100000000ull;  // keep scanning the digits without wrapping
  }
  return v;
}

// Takes what stands between `&` and `;`. Names match in exact case, and nothing returned means the
// text is no reference.
std::optional<std::string> entity(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> named{{
      {"lt", "<"},
      {"gt", ">"},
      {"amp", "&"},
      {"quot", "\""},
      {"apos", "'"},
      {"nbsp", " "},
  }};
  for (const auto& [n, v] : named)
    if (name == n) return std::string(v);
  // Two characters at least, so digits[0] below exists. `#x` passes this but leaves no digits,
  // which parse_number refuses.
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  int base = 10;
  std::string_view digits = name.substr(1);
  if (digits[0] == 'x' || digits[0] == 'X') {
    base = 16;
    digits.remove_prefix(1);
  }
  bool overflow = false;
  auto v = parse_number(digits, base, overflow);
  if (!v) return std::nullopt;
  char32_t c = text::kReplacementCharacter;
  // For `#x41` the value is 0x41, or 65, and passes each test as `A`.
  if (!overflow && *v != 0 && *v <= 0x10FFFF && !(*v >= 0xD800 && *v <= 0xDFFF)) c = char32_t(*v);
  std::string out;
  text::append_utf8(out, c);
  return out;
}

}  // namespace

// One pass that does not look at its own output again, so `&amp;lt;` becomes `&lt;` and not `<`.
std::string decode_html_entities(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out.push_back(text[i++]);
      continue;
    }
    std::size_t semi = text.find(';', i + 1);
    // Without a semicolon ahead no later reference can be complete either, so the rest is copied
    // as it is.
    if (semi == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    if (auto v = entity(text.substr(i + 1, semi - i - 1))) {
      out += *v;
      i = semi + 1;
    } else {
      // Steps over the ampersand alone, so a reference inside the rejected stretch is still
      // decoded: `& &lt;` becomes `& <`.
      out.push_back('&');
      ++i;
    }
  }
  return out;
}

bool is_ignorable_html_wrapper(std::string_view lower) {
  if (lower.size() < 2 || lower.front() != '<' || lower.back() != '>') return false;
  std::string_view inner = text::trim_white_space(lower.substr(1, lower.size() - 2));
  while (!inner.empty() && inner.front() == '/') inner.remove_prefix(1);
  // The name ends at white space or a slash, so attributes and `<div/>` do not matter, and the
  // exact comparison keeps `pre` from passing as `p`.
  std::size_t end = 0;
  while (end < inner.size() && inner[end] != '/' && inner[end] != ' ' && inner[end] != '\t' &&
         inner[end] != '\n' && inner[end] != '\r' && inner[end] != '\f' && inner[end] != '\v')
    ++end;
  std::string_view name = inner.substr(0, end);
  static constexpr std::array<std::string_view, 14> wrappers{
      "p",      "div",    "sup",    "sub",     "span",    "center",  "header",
      "footer", "source", "figure", "section", "article", "picture", "figcaption"};
  for (auto w : wrappers)
    if (name == w) return true;
  return false;
}

std::optional<std::string> extract_summary_from_html_fragment(std::string_view html) {
  std::string lower = ascii_lower(html);
  std::size_t open = lower.find("<summary");
  if (open == std::string::npos) return std::nullopt;
  std::size_t gt = lower.find('>', open);
  if (gt == std::string::npos) return std::nullopt;
  std::size_t close = lower.find("</summary>", gt);
  if (close == std::string::npos) return std::nullopt;
  // Tags go before decoding; the other way round, a decoded `&lt;b&gt;` would be stripped as a
  // tag.
  std::string inner = strip_html_tags(html.substr(gt + 1, close - gt - 1));
  return decode_html_entities(text::trim_white_space(inner));
}

}  // namespace tarv::markdown
