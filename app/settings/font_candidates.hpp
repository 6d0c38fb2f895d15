#pragma once
// The candidate list under the font family field: which installed
// families it offers for what is typed, and what it says of each. The
// families are every installed one (`read_installed_fonts`), proportional
// ones too: the traits text tells which are monospace.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::app::settings {

inline constexpr std::size_t most_candidates = 8;
inline constexpr std::string_view font_preview_text = "Aa 0O il 你好，中文";
inline constexpr std::string_view no_candidates_text = "本机没有名字里含这些字的字体。";

// Offered first while the field is empty, in this order, when installed.
inline constexpr std::array<std::string_view, 14> recommended_families = {"Sarasa Mono SC",
                                                                          "Sarasa Term SC",
                                                                          "Sarasa Fixed SC",
                                                                          "Maple Mono CN",
                                                                          "Maple Mono NF CN",
                                                                          "LXGW WenKai Mono",
                                                                          "Noto Sans Mono CJK SC",
                                                                          "Source Han Mono SC",
                                                                          "SF Mono",
                                                                          "Menlo",
                                                                          "JetBrains Mono",
                                                                          "Cascadia Mono",
                                                                          "Consolas",
                                                                          "DejaVu Sans Mono"};

// Typed text (trimmed, lower-cased): the installed names containing it,
// those starting with it first, at most eight. Nothing typed: the
// recommended families that are installed, as installed names.
std::vector<std::string> font_candidates(const std::vector<std::string>& installed,
                                         std::string_view typed);

struct FontTraits {
  bool monospace = false;
  bool cjk = false;
};
// "等宽 · 含中文", "等宽", "不等宽 · 含中文" or "不等宽".
std::string_view traits_text(FontTraits traits);

// "font-" and the family name.
std::string font_candidate_id(std::string_view family);

}  // namespace tarv::app::settings
