#pragma once
// The nine sections of the settings scene, in the order of its navigation
// rail: the key used in element ids, the title, the description under the
// header and the icon asset.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarv::app::settings {

struct Section {
  std::string_view key;
  std::string_view title;
  std::string_view icon;
  std::string_view description;
};

inline constexpr std::uint8_t section_count = 9;

const std::array<Section, section_count>& sections();
// The section of an index; indexes past the last give the first section.
const Section& section(std::uint8_t index);
// The index of a key ("terminal"), none for an unknown key.
std::optional<std::uint8_t> section_index(std::string_view key);

}  // namespace tarv::app::settings
