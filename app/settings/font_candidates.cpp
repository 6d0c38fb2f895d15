/*
 * Builds the short list of family names offered for the text typed in the font field, and the
 * small texts and ids that go with a name. Both sides of the comparison are lower-cased, but
 * results keep the installed spelling. No state is kept between calls.
 */
#include "settings/font_candidates.hpp"

#include <QString>

#include <algorithm>

#include "tarv/text/white_space.hpp"
#include "terminal/fonts.hpp"

namespace tarv::app::settings {

namespace {

// Full Unicode lower case, so a typed "É" finds "é".
std::string lower(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
      .toLower()
      .toStdString();
}

}  // namespace

std::vector<std::string> font_candidates(const std::vector<std::string>& installed,
                                         std::string_view typed) {
  const auto query = lower(text::trim_white_space(typed));
  std::vector<std::string> out;
  // An unread list accepts any name; it must offer none.
  if (installed.empty()) return out;
  if (query.empty()) {
    for (const auto family : recommended_families) {
      if (out.size() == most_candidates) break;
      if (auto found = terminal::fonts::find_family(installed, family)) out.push_back(*found);
    }
    return out;
  }
  // Both groups keep the installed order. With "mono" typed, "Monoid" goes to the first and
  // "JetBrains Mono" to the second, so "Monoid" is offered first.
  std::vector<std::string> starting, containing;
  for (const auto& name : installed) {
    const auto folded = lower(name);
    if (folded.starts_with(query))
      starting.push_back(name);
    else if (folded.find(query) != std::string::npos)
      containing.push_back(name);
  }
  // The limit is applied after grouping, so a late prefix match still comes before an early inner
  // one.
  for (auto* group : {&starting, &containing})
    for (auto& name : *group)
      if (out.size() < most_candidates) out.push_back(std::move(name));
  return out;
}

std::string_view traits_text(FontTraits traits) {
  if (traits.monospace) return traits.cjk ? "等宽 · 含中文" : "等宽";
  return traits.cjk ? "不等宽 · 含中文" : "不等宽";
}

std::string font_candidate_id(std::string_view family) { return "font-" + std::string(family); }

}  // namespace tarv::app::settings
