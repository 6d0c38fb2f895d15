#pragma once
// The pixel work of staging clipboard images (decoding, scaling, PNG and
// JPEG encoding), done with Qt's image classes. Safe off the UI thread:
// each call works on images of its own.

#include <memory>

#include "terminal/media.hpp"

namespace tarv::app::terminal::media {

// Decodes refuse images that would take more than 256 MiB of pixels.
std::unique_ptr<ImageCodec> qt_image_codec();

}  // namespace tarv::app::terminal::media
