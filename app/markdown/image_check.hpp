#pragma once
// Which local images the preview may hand to the decoder: a regular file
// of at most 32,000,000 bytes whose header names dimensions of at most
// 16,384 px a side and 64 megapixels (read before any decoding), or an SVG
// that references nothing outside itself. Each render looks at the file's
// metadata only: a result is kept while the file's identity, size and
// modification time stay the same, so a picture added or fixed later is
// seen, and few results (and their bytes) are kept at all. The checked
// bytes are what the UI layer decodes (with its own allocation limit).

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarv::markdown {

inline constexpr std::uint64_t kMaxImageFileBytes = 32'000'000;
inline constexpr std::uint32_t kMaxImageSide = 16'384;
inline constexpr std::uint64_t kMaxImagePixels = 64'000'000;
// At most this many results, and this many checked bytes, are kept; the
// least recently asked go first.
inline constexpr std::size_t kMaxCheckedImages = 64;
inline constexpr std::uint64_t kMaxCheckedBytes = 96'000'000;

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
  // Results kept now, and the bytes they hold.
  std::size_t kept() const { return cache_.size(); }
  std::uint64_t kept_bytes() const { return bytes_; }

  // What a file was when it was checked.
  struct Stamp {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const Stamp&) const = default;
  };

 private:
  struct Entry {
    Stamp stamp;
    std::shared_ptr<const CheckedImage> result;
    std::list<std::string>::iterator use;
  };
  void keep(const std::string& path, Stamp stamp, std::shared_ptr<const CheckedImage> result);
  void forget(std::map<std::string, Entry>::iterator it);

  std::map<std::string, Entry> cache_;
  std::list<std::string> uses_;  // most recently asked first
  std::uint64_t bytes_ = 0;
};

}  // namespace tarv::markdown
