#pragma once
// The orientation a camera records in a JPEG's Exif block (the picture is
// stored as the sensor saw it, with a tag saying how to turn it), and the
// turning itself. A preview is a new JPEG without that tag, so it must be
// turned before it is encoded, or a portrait photo reaches the phone lying
// on its side.

#include <cstddef>
#include <cstdint>

#include "previews/rgba_image.hpp"

namespace tarv::server {

// The orientation (1 to 8) in the body of an APP1 marker; 1 (as stored)
// when the marker is no Exif block or holds no valid orientation.
unsigned exif_orientation(const std::uint8_t* data, std::size_t size);

// The picture as it is meant to be seen; orientations 5 to 8 swap the
// width and the height.
RgbaImage oriented(RgbaImage image, unsigned orientation);

}  // namespace tarv::server
