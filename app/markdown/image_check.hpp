#pragma once
// Which local images the preview may hand to the decoder: a regular file
// of at most 32,000,000 bytes whose header names dimensions of at most
// 16,384 px a side and 64 megapixels (read before any decoding), or an SVG
// that references nothing outside itself. Results are cached per path so
// renders do not touch the file system again; the checked bytes are what
// the UI layer decodes (with its own allocation limit).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarv::markdown {

inline constexpr std::uint64_t kMaxImageFileBytes = 32'000'000;
inline constexpr std::uint32_t kMaxImageSide = 16'384;
inline constexpr std::uint64_t kMaxImagePixels = 64'000'000;

struct ImageSize {
  std::uint32_t width = 0, height = 0;
};

// Dimensions from the first bytes of a PNG, GIF, JPEG, BMP, WebP or ICO.
std::optional<ImageSize> image_header_size(std::string_view head);
// Whether an SVG document refers to anything outside itself.
bool svg_is_self_contained(std::string_view svg);
std::string media_extension(std::string_view path);
bool is_raster(std::string_view path);

// A file that passed the checks: the very bytes that were checked, so what
// the decoder gets cannot have changed since, and a key naming them.
struct CheckedImage {
  std::shared_ptr<const std::string> bytes;
  std::string key;
};

class ImageChecks {
 public:
  // Whether the local file may be shown as a picture.
  bool showable(const std::string& path) { return checked(path) != nullptr; }
  // The checked bytes of a showable file, none otherwise.
  std::shared_ptr<const CheckedImage> checked(const std::string& path);

 private:
  std::map<std::string, std::shared_ptr<const CheckedImage>> cache_;
};

}  // namespace tarv::markdown
