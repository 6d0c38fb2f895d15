#pragma once
// Text that others wrote, made fit to show: agents' notice texts and the
// name a phone gives itself. It is drawn as plain text, so only characters
// that could fake or break the layout are removed: control characters
// (line breaks kept where asked) and the invisible marks that reorder text.
// Long text is cut, on a character boundary, with "…".

#include <cstddef>
#include <string>
#include <string_view>

namespace tarv::app::activity {

std::string display_text(std::string_view text, std::size_t max_chars, bool keep_line_breaks);

}  // namespace tarv::app::activity
