#pragma once
// Which local images the preview may hand to the decoder: a regular file
// of at most 32,000,000 bytes whose header names dimensions of at most
// 16,384 px a side and 64 megapixels (read before any decoding), or an SVG
// that references nothing outside itself. Each render looks at the file's
// metadata only: a result is kept while the file's identity, size and
// modification time stay the same, so a picture added or fixed later is
// seen, and few results (and their bytes) are kept at all. The checked
// bytes are what the UI layer decodes (with its own allocation limit).
//
// Reading and judging the bytes may take long (a slow disk, a 32 MB file):
// a window hands that work to a background thread, shows the picture as
// loading meanwhile, and is told to render again when the result lands.

#include <cstdint>
#include <functional>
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

// What a render knows of a picture now.
struct ImageLook {
  enum class State : std::uint8_t { Refused, Checking, Ready } state = State::Refused;
  std::shared_ptr<const CheckedImage> image;  // when Ready
};

// The check's slow part, run away from the UI thread; it returns what is
// then run back on the UI thread.
using ImageCheckWork = std::function<std::function<void()>()>;
// Runs a work item on a background thread and its continuation on the UI
// thread. Without one, checks run inline (tools, unit tests).
using ImageCheckOffload = std::function<void(ImageCheckWork)>;

// With an offload the object must be owned by a shared_ptr: a result that
// lands after it is gone is dropped.
class ImageChecks : public std::enable_shared_from_this<ImageChecks> {
 public:
  ImageChecks() = default;
  explicit ImageChecks(ImageCheckOffload offload) : offload_(std::move(offload)) {}

  // Whether the local file may be shown as a picture (while a check runs
  // in the background: not yet).
  bool showable(const std::string& path) { return checked(path) != nullptr; }
  // The checked bytes of a showable file, none otherwise.
  std::shared_ptr<const CheckedImage> checked(const std::string& path) {
    return look(path, nullptr).image;
  }
  // The picture's state, starting its check when the file is new or
  // changed; `ready` runs on the UI thread once a started check landed.
  ImageLook look(const std::string& path, std::function<void()> ready);
  // The same without starting anything: a file not checked yet in its
  // present form counts as checking.
  ImageLook peek(const std::string& path) const;
  // A render of the preview begins: every picture it asks for stays kept
  // until the next render, even over the budget. A result evicted while
  // its render still shows it would be checked again when the render its
  // landing asks for comes, and evict another: a loop.
  void begin_render() { ++render_; }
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
    // A check under way: its number, and who waits for it.
    std::uint64_t ticket = 0;
    std::function<void()> ready;
    // The render that last asked for it.
    std::uint64_t render = 0;
  };
  void keep(const std::string& path, Entry entry);
  void forget(std::map<std::string, Entry>::iterator it);
  void land(const std::string& path, std::uint64_t ticket,
            std::shared_ptr<const CheckedImage> result);
  void trim(const std::string& kept);

  ImageCheckOffload offload_;
  std::uint64_t tickets_ = 0;
  std::uint64_t render_ = 0;
  std::map<std::string, Entry> cache_;
  std::list<std::string> uses_;  // most recently asked first
  std::uint64_t bytes_ = 0;
};

}  // namespace tarv::markdown
