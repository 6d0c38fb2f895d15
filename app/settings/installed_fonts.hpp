#pragma once
// The font families installed on this machine as fontconfig lists them
// now, each with one of its faces to measure, and the traits the candidate
// list shows for a family. Read on every visit of the appearance section
// through a configuration of its own, so a font installed while the
// window runs is offered on the next visit.

#include <map>
#include <string>
#include <vector>

#include "settings/font_candidates.hpp"

namespace tarv::app::settings {

struct FontFace {
  std::string file;
  int index = 0;
};

struct InstalledFontList {
  // Tidied: sorted by lower-case form, duplicates and hidden names out.
  std::vector<std::string> families;
  // A face of each family (its first one listed), for the traits.
  std::map<std::string, FontFace> faces;
};

// Slow (reads fontconfig's caches, scans folders that have none): call it
// off the UI thread.
InstalledFontList read_installed_fonts();

// Measured at 14 px in the face's file: monospace when "i" and "M" both
// have advances that differ by less than 0.01 px, Chinese when it has a
// glyph for "中". A face that cannot be read has neither.
FontTraits measure_font_traits(const FontFace& face);

}  // namespace tarv::app::settings
