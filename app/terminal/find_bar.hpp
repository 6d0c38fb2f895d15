#pragma once
// The terminal view's find bar: the find field, the match counter and the
// previous, next and close buttons, in a row above the terminal. Built from
// plain facts so it can be checked alone; the view supplies the field and
// what the buttons do.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tarv/ui/element.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::terminal {

inline constexpr std::string_view find_field_placeholder = "搜索终端输出";

struct FindBarFacts {
  std::string launch_id;
  // The library's selected match (0-based), when one is selected.
  std::optional<std::uint64_t> selected;
  std::uint64_t total = 0;
};

struct FindBarActions {
  // Towards newer output (previous) or older (next); closing.
  std::function<void(bool older, ui::Window&)> step;
  std::function<void(ui::Window&)> close;
};

// "3 / 12"; 0 as the selected number while nothing is selected.
std::string find_counter(const FindBarFacts& facts);

// `field` is the embedded find field.
ui::Element find_bar(const FindBarFacts& facts, ui::Element field, FindBarActions actions,
                     const theme::Palette& palette);

}  // namespace tarv::app::terminal
