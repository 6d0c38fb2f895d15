#pragma once
// A URL from a terminal opened with the desktop's opener, always as one
// argument and never through a shell: http, https and mailto at once, a
// URL of another scheme only after the user agreed to it.

#include <functional>
#include <optional>
#include <string>

#include "tarv/ui/dialogs.hpp"

namespace tarv::app::terminal::links {

// Why nothing opened at once, if so; `later` hears why a URL the user
// agreed to did not open.
std::optional<std::string> open_url(const std::string& url, ui::Dialogs& dialogs,
                                    std::function<void(std::string)> later);

}  // namespace tarv::app::terminal::links
