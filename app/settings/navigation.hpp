#pragma once
// The list of the nine settings sections, drawn either as the scene's own
// rail or in the window's sidebar: one row per section (icon, title, and
// on the agents row the number of agents still waiting for a step), the
// current one filled. Mouse and keyboard reach it alike: every row is a
// Tab stop that Enter or Space opens, and Up and Down move to the
// previous or next section.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "settings/sections.hpp"
#include "tarv/ui/element.hpp"
#include "tarv/ui/handles.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::settings {

struct Navigation {
  std::uint8_t current = 0;
  // Agents allowed to report but not yet ready nor verified.
  std::size_t pending = 0;
  // One focus handle per row, kept by the view so that the keyboard focus
  // survives the frame.
  std::array<ui::FocusHandle, section_count> focus{};
  std::function<void(std::uint8_t index)> show;
};

// "{} 待完成" on the agents row while some are pending; nothing else.
std::optional<std::string> nav_count_text(std::uint8_t index, std::size_t pending);
// The section a key moves to from `from` ("up", "down"), none when the key
// moves nothing or the list ends there.
std::optional<std::uint8_t> nav_step(std::uint8_t from, std::string_view key);

ui::Element nav_row(const theme::Palette& p, std::uint8_t index, bool active, std::size_t pending,
                    const ui::FocusHandle& focus, std::function<void()> select);
// The tab list "settings-nav": `lead` first when given, then the rows.
// The caller sizes and pads it.
ui::Element nav_list(const theme::Palette& p, const Navigation& nav,
                     std::optional<ui::Element> lead = std::nullopt);

}  // namespace tarv::app::settings
