/*
 * Decides where a link in the preview leads. route_link is the entry: a destination that starts
 * with "#" goes through link_anchor and anchor_block to a block index, and the others go through
 * resolve_link, which sorts them into web addresses, paths inside the project, or nothing.
 * heading_slug is applied to the headings and to the wanted anchor alike, so the two meet in one
 * normal form. The code works on strings and paths alone and does not look at the disk, so a
 * resolved path may name a file that does not exist.
 */
#include "markdown/links.hpp"

#include <utf8proc.h>

#include <filesystem>
#include <map>
#include <vector>

#include "markdown/html.hpp"
#include "tarv/text/utf8.hpp"
#include "tarv/text/white_space.hpp"

namespace tarv::markdown {

namespace fs = std::filesystem;

bool is_markdown(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  // A dot at position 0 starts a hidden file's name, not an extension: ".md" is refused while
  // "notes.md" passes.
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view ext = name.substr(dot + 1);
  if (ext.empty() || !text::is_valid_utf8(ext)) return false;
  std::string lower = ascii_lower(ext);
  return lower == "md" || lower == "mkd" || lower == "mdown" || lower == "markdown";
}

namespace {

// The full lower-case mapping: utf8proc gives the simple one, and the one
// unconditional expansion (capital I with dot) is added here.
void append_lower(std::string& out, char32_t c) {
  if (c == 0x130) {
    // The bytes are "i" and U+0307, the combining dot above.
    out += "i\xCC\x87";
    return;
  }
  text::append_utf8(out, char32_t(utf8proc_tolower(utf8proc_int32_t(c))));
}

bool is_alnum(char32_t c) {
  switch (utf8proc_category(utf8proc_int32_t(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO: return true;
    // Combining marks of alphabetic scripts (Devanagari vowel signs...).
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC: return c >= 0x300;
    default: return false;
  }
}

}  // namespace

// Characters outside these groups vanish without leaving a gap, and white space gives one hyphen
// per character: "What's New?" becomes "whats-new" and "a & b" becomes "a--b".
std::string heading_slug(std::string_view raw) {
  std::string out;
  for (char32_t c : text::decode_utf8(text::trim_white_space(raw))) {
    if (is_alnum(c)) {
      append_lower(out, c);
    } else if (c == '-' || c == '_') {
      out.push_back(char(c));
    } else if (text::is_white_space(c)) {
      out.push_back('-');
    }
  }
  return out;
}

std::optional<std::size_t> anchor_block(const Document& doc, std::string_view anchor) {
  std::string want = heading_slug(anchor);
  std::map<std::string, int> seen;
  for (std::size_t i = 0; i < doc.size() && i < kMaxShownBlocks; ++i) {
    if (!doc[i].is<Heading>()) continue;
    std::string slug = heading_slug(doc[i].as<Heading>().text.text);
    int n = seen[slug]++;
    std::string name = n == 0 ? slug : slug + "-" + std::to_string(n);
    if (name == want) return i;
  }
  return std::nullopt;
}

namespace {

bool is_web(std::string_view d) {
  return d.starts_with("https://") || d.starts_with("http://") || d.starts_with("mailto:");
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A "%" with fewer than two characters after it is kept, so "100%" decodes to itself; a full
    // escape with bad digits fails the whole string.
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
      if (s[i + 1] == '+' && lo >= 0) hi = 0;  // "+" then one digit
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(char(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  // Checked after decoding, because escapes can build bytes that are not UTF-8: "%FF" alone gives
  // nullopt.
  if (!text::is_valid_utf8(out)) return std::nullopt;
  return out;
}

std::optional<std::string> link_anchor(std::string_view dest) {
  if (is_web(dest)) return std::nullopt;
  std::size_t hash = dest.find('#');
  if (hash == std::string_view::npos) return std::nullopt;
  auto decoded = percent_decode(dest.substr(hash + 1));
  // An empty anchor counts as none, so "a.md#" is routed like "a.md".
  if (!decoded || decoded->empty()) return std::nullopt;
  return decoded;
}

LinkTarget resolve_link(std::string_view doc_path, std::string_view project,
                        std::string_view dest) {
  // Control characters are refused first, in web addresses too. An invalid byte sequence is taken
  // as U+FFFD and passes this loop.
  for (std::size_t i = 0; i < dest.size();) {
    auto st = text::decode_utf8(dest, i);
    char32_t c = st.valid() ? st.scalar : 0xFFFD;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return {};
    i += st.length;
  }
  if (dest.size() > 4096) return {};
  if (is_web(dest)) return {LinkTarget::Kind::External, std::string(dest)};
  // A colon at index 2 or later may end a scheme, so "ftp:x" is refused. "c:x" goes on as a path,
  // and so does "a/b:c", since "/" cannot be part of a scheme.
  if (std::size_t colon = dest.find(':'); colon != std::string_view::npos && colon >= 2) {
    bool scheme = true;
    for (char c : dest.substr(0, colon)) {
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '+' || c == '-' || c == '.';
      scheme = scheme && ok;
    }
    if (scheme) return {};
  }
  if (dest.empty() || dest.front() == '#') return {};
  // Query and fragment are cut before decoding, so an escaped "%23" or "%3F" stays part of the
  // file name.
  std::string_view path_part = dest.substr(0, dest.find_first_of("?#"));
  auto decoded = percent_decode(path_part);
  if (!decoded) return {};
  fs::path root(project);
  fs::path doc(doc_path);
  fs::path location = doc.is_absolute() ? doc : root / doc;
  fs::path base;
  // A document without a path has no folder to start from, so its links begin at the project too.
  if (decoded->starts_with('/') || doc_path.empty()) {
    base = root;
  } else {
    if (!location.has_parent_path()) return {};
    base = location.parent_path();
  }
  // Leading slashes must go: joining fs::path with an absolute path would replace base.
  std::string_view rel = *decoded;
  while (!rel.empty() && rel.front() == '/') rel.remove_prefix(1);
  // ".." is resolved on the text and leaves a leading "/" alone. In project "/p", the document
  // "/p/docs/a.md" linking to "../b.md" gives "/p/b.md".
  std::vector<std::string> parts;
  for (const auto& c : base / fs::path(rel)) {
    std::string s = c.string();
    if (s == "/" && parts.empty()) {
      parts.push_back(s);
    } else if (s == "." || s.empty()) {
      continue;
    } else if (s == "..") {
      if (parts.size() > 1 || (parts.size() == 1 && parts[0] != "/")) parts.pop_back();
    } else {
      parts.push_back(s);
    }
  }
  fs::path normal;
  for (const auto& p : parts) normal /= p;
  // Inside the project: every component of the project first, then more.
  auto r = root.begin(), n = normal.begin();
  // Comparing whole components keeps "/proj2/x" out of "/proj", which a plain string prefix test
  // would let in.
  for (; r != root.end(); ++r) {
    if (r->empty()) continue;  // a trailing "/" of the project folder
    if (n == normal.end() || *r != *n) return {};
    ++n;
  }
  if (n == normal.end()) return {};
  return {LinkTarget::Kind::Local, text::valid_utf8(normal.string())};
}

LinkAction route_link(const Document& doc, std::string_view doc_path, std::string_view project,
                      std::string_view dest) {
  LinkAction a;
  auto anchor = link_anchor(dest);
  // A fragment link ends here: when no heading matches, the action stays None.
  if (dest.starts_with("#")) {
    if (auto block = anchor ? anchor_block(doc, *anchor) : std::nullopt) {
      a.kind = LinkAction::Kind::ScrollTo;
      a.block = *block;
    }
    return a;
  }
  LinkTarget t = resolve_link(doc_path, project, dest);
  if (t.kind == LinkTarget::Kind::External) {
    a.kind = LinkAction::Kind::OpenExternal;
    a.target = std::move(t.value);
  } else if (t.kind == LinkTarget::Kind::Local) {
    a.kind = LinkAction::Kind::OpenLocal;
    a.target = std::move(t.value);
    a.anchor = std::move(anchor);
  }
  return a;
}

}  // namespace tarv::markdown
