#pragma once
// The icons the preview draws, as SVG text tinted by the text colour.
// Stand-ins until the desktop's icon set is embedded as assets: the same
// names ("icons/copy.svg"...) can replace these texts one for one.

namespace tarv::markdown::icons {

inline constexpr const char* kChevronDown =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'><path d='M4 6l4 4 4-4' "
    "fill='none' stroke='black' stroke-width='1.6' stroke-linecap='round' "
    "stroke-linejoin='round'/></svg>";
inline constexpr const char* kChevronRight =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'><path d='M6 4l4 4-4 4' "
    "fill='none' stroke='black' stroke-width='1.6' stroke-linecap='round' "
    "stroke-linejoin='round'/></svg>";
inline constexpr const char* kCheck =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'><path d='M3.5 8.5l3 3 6-7' "
    "fill='none' stroke='black' stroke-width='2' stroke-linecap='round' "
    "stroke-linejoin='round'/></svg>";
inline constexpr const char* kCopy =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'><rect x='5' y='5' width='9' "
    "height='9' rx='2' fill='none' stroke='black' stroke-width='1.5'/><path d='M3 11V3a1 1 0 0 1 "
    "1-1h7' fill='none' stroke='black' stroke-width='1.5'/></svg>";
inline constexpr const char* kPhoto =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'><rect x='1.5' y='2.5' width='13' "
    "height='11' rx='2' fill='none' stroke='black' stroke-width='1.4'/><circle cx='5.5' cy='6.5' "
    "r='1.3' fill='black'/><path d='M2 12l4-4 3 3 2-2 3 3' fill='none' stroke='black' "
    "stroke-width='1.4'/></svg>";

}  // namespace tarv::markdown::icons
