/*
 * Cleans the text system's family names, keeps them behind a mutex, matches a setting against them
 * and builds the font for terminal text and its single cells. A refresh tidies the names before
 * storing them, and lookups search a copy taken under the lock.
 */
#include "terminal/fonts.hpp"

#include <algorithm>

#include "tarv/text/white_space.hpp"

namespace tarv::app::terminal::fonts {
namespace {

// Touches only A to Z, so the bytes of multi-byte UTF-8 characters pass unchanged whatever the
// locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

}  // namespace

std::vector<std::string> tidy_families(std::vector<std::string> names) {
  std::erase_if(names, [](const std::string& n) {
    return n.starts_with('.') || text::trim_white_space(n).empty();
  });
  // Names differing only in ASCII case compare equal and keep their incoming order, which decides
  // the spelling find_family returns.
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return lower_ascii(a) < lower_ascii(b);
  });
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::optional<std::string> find_family(const std::vector<std::string>& families,
                                       std::string_view name) {
  if (families.empty()) return std::string(name);
  for (const std::string& f : families) {
    // The size test must come first: std::equal gets no end for the name and would read past a
    // shorter one.
    if (f.size() == name.size() && std::equal(f.begin(), f.end(), name.begin(), [](char a, char b) {
          return lower(a) == lower(b);
        })) {
      return f;
    }
  }
  return std::nullopt;
}

std::vector<std::string> InstalledFonts::refresh(const ui::TextSystem& text) {
  // Querying and sorting happen before set takes the lock, so readers don't wait for them.
  auto families = tidy_families(text.families());
  set(families);
  return families;
}

void InstalledFonts::set(std::vector<std::string> families) {
  std::lock_guard lock(mu_);
  families_ = std::move(families);
}

std::vector<std::string> InstalledFonts::list() const {
  std::lock_guard lock(mu_);
  return families_;
}

std::optional<std::string> InstalledFonts::installed_family(
    const std::optional<std::string>& name) const {
  if (!name) return std::nullopt;
  const std::string_view trimmed = text::trim_white_space(*name);
  if (trimmed.empty()) return std::nullopt;
  // The temporary list lives until the search returns, and the result is its own string.
  return find_family(list(), trimmed);
}

std::string system_monospace(const ui::TextSystem& text) {
  // The text system's alias for the monospace family fontconfig picks.
  return text.resolve_family("Menlo");
}

TerminalFont terminal_font(const std::optional<std::string>& family, std::uint16_t weight,
                           std::string_view monospace) {
  TerminalFont f;
  f.family = family && !family->empty() ? *family : std::string(monospace);
  // A weight of 0 becomes 100 and 950 becomes 900.
  f.weight = std::clamp<std::uint16_t>(weight, 100, 900);
  return f;
}

TerminalFont styled_font(const TerminalFont& font, const vt::Cell& cell) {
  TerminalFont f = font;
  if (cell.bold) f.weight = font.weight >= 600 ? 800 : 700;
  // A cell can only add italic; an already italic base font stays italic.
  if (cell.italic) f.italic = true;
  return f;
}

}  // namespace tarv::app::terminal::fonts
