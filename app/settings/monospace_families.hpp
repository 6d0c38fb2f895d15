#pragma once
// The monospace font families installed on this machine, as fontconfig
// lists them (fixed or dual spacing, colour fonts left out) and whose
// printable ASCII characters all have one advance, tidied and sorted.

#include <string>
#include <string_view>
#include <vector>

namespace tarv::app::settings {

std::vector<std::string> monospace_families();

// Whether the face `index` of the font file has every printable ASCII
// character (space to tilde), all with the same advance.
bool even_ascii_advances(const std::string& file, int index);

// "terminal-font-" and the family in lower case with every byte other than
// an ASCII letter or digit as "-" ("DejaVu Sans Mono": terminal-font-dejavu-sans-mono).
std::string font_choice_id(std::string_view family);

}  // namespace tarv::app::settings
