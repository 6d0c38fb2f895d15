#pragma once
// The header's offer of a staged release: a small accent pill, "新版本 {}",
// at the header's right end that opens the update settings. The header
// and the pill then share one row, the pill after the header's own parts.

#include <cstdint>
#include <functional>
#include <string>

#include "tarv/ui/element.hpp"

namespace tarv::app::window {

// Element id "update-ready".
ui::Element update_banner(const std::string& version, std::uint8_t scheme,
                          std::function<void()> open_updates);
// The container that takes the header's place while the banner shows.
ui::Element header_with_banner(ui::Element header, ui::Element banner);

}  // namespace tarv::app::window
