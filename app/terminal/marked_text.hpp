#pragma once
// The input method's composition as the platform reads it back. The
// terminal holds no editable text of its own: the only text an input
// method can ask for is the composition it is building, with the caret
// after it. Platforms count in UTF-16 units.

#include <cstddef>
#include <string_view>

#include "tarv/ui/input.hpp"

namespace tarv::app::terminal {

// UTF-16 units of `text` (a character outside the basic plane takes two).
int utf16_length(std::string_view text);

// The units of `marked` from min(start, n) to min(end, n) (n its length),
// and that clamped range; half of a surrogate pair reads as U+FFFD.
ui::InputHandler::RangeText marked_text_in(std::string_view marked, ui::InputHandler::Range range);

// The byte of `marked` where the character holding UTF-16 unit `unit`
// begins (its length for a unit past the end).
std::size_t byte_of_unit(std::string_view marked, int unit);

// The caret after the composition: the empty range n..n.
ui::InputHandler::Selection caret_after(std::string_view marked);

}  // namespace tarv::app::terminal
