#pragma once
// Conversation names out of the terminal titles agent CLIs set. Only
// claude-code, qoder and codebuddy name conversations there; every other
// agent answers none.

#include <optional>
#include <string>
#include <string_view>

namespace tarv::providers {

std::optional<std::string> parse_terminal_title(std::string_view provider, std::string_view title);

}  // namespace tarv::providers
