#pragma once
// Clipboard images and dropped screenshots staged as files, so that agents
// that take images as file paths typed into their prompt can be given one.
//
// Staged files live in one folder per user, "tarv-vezu-drops" inside
// $XDG_RUNTIME_DIR (private to the user and cleared at log-out; never a
// fixed name in the shared /tmp). The folder must be a real directory of
// the user with mode 0700 (checked with lstat, never followed through a
// symbolic link); each file is created new (O_EXCL | O_NOFOLLOW, mode
// 0600), and a file whose write fails is deleted again. Files older than
// seven days are pruned on the next staging.
//
// Pixel work (decoding, resizing, encoding) is the desktop's image
// library's, reached through `ImageCodec`; the common case, a PNG, JPEG,
// WebP or GIF that is small enough, is staged byte for byte without it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::app::terminal::media {

enum class ImageFormat : unsigned char { Png, Jpeg, Webp, Gif, Svg, Bmp, Tiff, Ico };

struct ClipboardImage {
  ImageFormat format = ImageFormat::Png;
  std::string bytes;
};

inline constexpr std::size_t kMaxInputBytes = 52'428'800;
inline constexpr std::size_t kMaxStagedBytes = 3'932'160;
inline constexpr std::size_t kMaxJpegBytes = 10'485'760;
inline constexpr std::uint32_t kMaxSide = 2000;
inline constexpr std::chrono::seconds kKeep{604'800};

// Width and height from the file's header (PNG, JPEG, WebP, GIF), without
// decoding; none when the header does not say or is not of that format.
std::optional<std::pair<std::uint32_t, std::uint32_t>> header_size(std::string_view bytes,
                                                                   ImageFormat format);

// 8-bit RGBA pixels, row-major.
struct Picture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

class ImageCodec {
 public:
  virtual ~ImageCodec() = default;
  // With a format: that format's decoder; without: the format guessed.
  virtual std::optional<Picture> decode(std::string_view bytes, std::optional<ImageFormat> f) = 0;
  // Exactly w x h with a triangle (bilinear) filter.
  virtual Picture resize(const Picture& p, std::uint32_t w, std::uint32_t h) = 0;
  virtual std::optional<std::string> encode_png(const Picture& p) = 0;
  // `rgb`: 8-bit RGB, row-major.
  virtual std::optional<std::string> encode_jpeg(std::uint32_t w, std::uint32_t h,
                                                 const std::vector<std::uint8_t>& rgb,
                                                 int quality) = 0;
};

// RGBA flattened onto white: c' = (c a + (255 - a) 255 + 127) / 255, as RGB.
std::vector<std::uint8_t> flatten_on_white(const Picture& p);

// $XDG_RUNTIME_DIR from the environment: none when unset or not absolute.
std::optional<std::filesystem::path> runtime_dir();

// The staging folder inside `runtime`, made 0700 when missing; an error
// when `runtime` is none or the folder is not a private real directory.
std::expected<std::filesystem::path, std::string> staging_folder(
    const std::optional<std::filesystem::path>& runtime);

// Writes a new private file `name` in `folder`; a partial file is removed
// after a failed write. Fails when the name exists.
std::expected<std::filesystem::path, std::string> write_staged(const std::filesystem::path& folder,
                                                               std::string_view name,
                                                               std::string_view bytes);

// Deletes the stager's files ("clip-…", "shot-…", or ten digits and "-")
// older than seven days; other entries and every error are left alone.
void prune_expired_in(const std::filesystem::path& folder,
                      std::chrono::system_clock::time_point now);

// "clip-<ms>-<8 hex>.<ext>".
std::string clip_name(std::chrono::system_clock::time_point now, std::string_view ext);

// Stages a clipboard image; the path of the staged file, or the Chinese
// refusal shown to the user. `codec` may be null (then only images that
// need no pixel work are staged).
std::expected<std::filesystem::path, std::string> stage_clipboard_image(
    const ClipboardImage& image, ImageCodec* codec,
    const std::optional<std::filesystem::path>& runtime, std::chrono::system_clock::time_point now);

}  // namespace tarv::app::terminal::media
