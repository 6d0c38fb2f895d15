#pragma once
// The card every pane and page of the window sits in: rounded, filled,
// clipped, lifted by a soft shadow, and outlined by a hairline drawn over
// the content so a page reaching its edges does not hide it.

#include <cstdint>

#include "tarv/ui/color.hpp"
#include "tarv/ui/element.hpp"

namespace tarv::theme {

// `background` is 0xRRGGBB, `border` 0xRRGGBBAA; the scheme (0 light,
// otherwise dark or black) picks the shadows' strength and the dark
// schemes' inner highlight.
ui::Element framed_with_bg(ui::Element content, std::uint32_t background, std::uint32_t border,
                           std::uint8_t scheme);
// The same card in colours already resolved (a view handed its slots).
ui::Element framed_with_bg(ui::Element content, ui::Rgba background, ui::Rgba border,
                           std::uint8_t scheme);

}  // namespace tarv::theme
