#pragma once
// A smaller JPEG of a large PNG, JPEG, WebP or BMP picture for a phone:
// decoded, scaled to fit 2000 by 2000 pixels with a linear filter,
// flattened onto white and encoded as a baseline JPEG of quality 85. Pictures over 16384 pixels a
// side or 64 million pixels are not decoded at all.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tarv::server {

// Nothing when the picture cannot be previewed (unknown format, too large,
// damaged); never an error.
std::optional<std::vector<std::uint8_t>> jpeg_preview(std::string_view mime,
                                                      const std::vector<std::uint8_t>& file);

}  // namespace tarv::server
