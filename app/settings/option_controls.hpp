#pragma once
// The settings scene's small labelled button and the option groups built
// from it: one segment per allowed value of a preference, the segment of
// the current value filled. Which segment counts as current is decided by
// each group's own test (exact text, or a tolerance for numbers stored as
// single-precision floats), so a value written by a newer service that
// matches no option selects none and is never rewritten here.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/ui/element.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::settings {

// "{}，暂不可用" for a control drawn disabled, else the label.
std::string accessible_label(std::string_view label, bool enabled);

// One control: 28 px high, bordered, 12 px label. `selected` fills it.
// The click runs only when the control was drawn enabled.
ui::Element control(const theme::Palette& p, std::string label, ui::ElementId id, bool enabled,
                    bool selected, std::function<void()> action);

template <class V>
struct Option {
  V value;
  std::string_view label;
};

// The options of the appearance section, in the order they are drawn.
const std::vector<Option<std::string_view>>& theme_options();
const std::vector<Option<float>>& line_height_options();
const std::vector<Option<std::uint16_t>>& font_weight_options();
const std::vector<Option<float>>& cell_width_options();
const std::vector<Option<std::string_view>>& option_as_alt_options();

// Element ids: the group's prefix and the value ("terminal-line-height-135").
std::string theme_id(std::string_view key);
std::string line_height_id(float value);
std::string cell_width_id(float value);
std::string font_weight_id(std::uint16_t value);
std::string option_as_alt_id(std::string_view key);

// Whether an option is the current value.
bool line_height_selected(float current, float option);
bool cell_width_selected(float current, float option);
bool font_weight_selected(std::uint16_t current, std::uint16_t option);

}  // namespace tarv::app::settings
