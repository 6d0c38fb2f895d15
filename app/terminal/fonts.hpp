#pragma once
// The font terminal text is drawn in. By default it is the system's
// monospace family as fontconfig resolves "monospace" (DejaVu Sans Mono or
// Noto Sans Mono here); a "terminal_font_family" setting that names an
// installed family takes its place. Characters the family lacks (CJK) come
// from the fallback fonts of the text system, which include
// fonts-noto-cjk. Only fonts installed on this machine are read.
//
// The list of installed families is what the settings window offers and
// what settings are matched against; it is taken once at start-up and
// again whenever the settings window lists fonts.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarv/ui/text.hpp"
#include "terminal/vt.hpp"

namespace tarv::app::terminal::fonts {

// A font description for terminal cells.
struct TerminalFont {
  std::string family;
  // OpenType features: ligatures and contextual alternates are off, so
  // every cell shows its own character.
  std::vector<std::pair<std::string, int>> features{{"liga", 0}, {"calt", 0}};
  std::uint16_t weight = 400;  // 100..900
  bool italic = false;
  friend bool operator==(const TerminalFont&, const TerminalFont&) = default;
};

// Family names as listed: without names starting with "." or made only of
// white space, sorted by their lower-case form (stable), duplicates removed.
std::vector<std::string> tidy_families(std::vector<std::string> names);

// ASCII letters compared case-insensitively, other bytes exactly; the
// first match as the list spells it. An empty list (not known yet)
// accepts any name as written.
std::optional<std::string> find_family(const std::vector<std::string>& families,
                                       std::string_view name);

// The installed families, shared by the windows of the desktop. The lock
// is held only while the list is copied in or out.
class InstalledFonts {
 public:
  // Takes the families from the text system and keeps a copy.
  std::vector<std::string> refresh(const ui::TextSystem& text);
  void set(std::vector<std::string> families);
  std::vector<std::string> list() const;
  // The installed family a setting names: none for no name or only white
  // space, else as find_family.
  std::optional<std::string> installed_family(const std::optional<std::string>& name) const;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> families_;
};

// The family fontconfig picks for "monospace", as the text system resolves it.
std::string system_monospace(const ui::TextSystem& text);

// The font for terminal text: the given family, else the system's
// monospace family; weight clamped to 100..900.
TerminalFont terminal_font(const std::optional<std::string>& family, std::uint16_t weight,
                           std::string_view monospace);

// The font of one cell: bold is 700 (800 when the font is already 600 or
// heavier); italic as the cell says.
TerminalFont styled_font(const TerminalFont& font, const vt::Cell& cell);

}  // namespace tarv::app::terminal::fonts
