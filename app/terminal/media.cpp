/*
 * Turns a clipboard image into a file in a private folder under the runtime directory and returns
 * its path. An image whose format, byte size and header dimensions already fit is written
 * unchanged; otherwise it is decoded, reduced and encoded again as PNG or JPEG. Both routes end in
 * the same staging step, which prepares the folder, removes expired files and writes the new one.
 * Failures come back as text: the clipboard entry point gives messages for the user, the folder
 * and write helpers technical ones.
 */
#include "terminal/media.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tarv/platform/private_files.hpp"
#include "tarv/platform/random_uuid.hpp"
#include "tarv/platform/write_all.hpp"

namespace tarv::app::terminal::media {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kFolderName = "tarv-vezu-drops";
constexpr std::string_view kEmpty = "剪贴板里的图片为空。";
constexpr std::string_view kTooLarge = "剪贴板里的图片太大，无法处理。";
constexpr std::string_view kUnknown = "无法识别剪贴板里的图片格式，请另存为 PNG/JPG 后拖入。";
constexpr std::string_view kBadSize = "剪贴板里的图片尺寸无效。";
constexpr std::string_view kJpegFailed = "编码 JPEG 失败。";
constexpr std::string_view kStillTooLarge = "图片压缩后仍超过 10 MB 上限，无法粘贴。";
constexpr std::string_view kNotSaved = "无法保存剪贴板图片到临时目录，请检查磁盘空间。";

// Bytes go through uint8_t because char may be signed, and a byte such as 0x89 would otherwise
// spread its sign over the higher bits. These readers do not check bounds; callers test the size
// first.
std::uint32_t be32(std::string_view b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint32_t(std::uint8_t(b[at + 3]));
}
std::uint32_t be16(std::string_view b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) << 8 | std::uint32_t(std::uint8_t(b[at + 1]));
}
std::uint32_t le16(std::string_view b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8;
}
std::uint32_t le24(std::string_view b, std::size_t at) {
  return le16(b, at) | std::uint32_t(std::uint8_t(b[at + 2])) << 16;
}

// Walks the segments after the start marker until a frame header, which stores height before
// width; the pair is returned width first.
std::optional<std::pair<std::uint32_t, std::uint32_t>> jpeg_size(std::string_view b) {
  if (b.size() < 4 || !b.starts_with("\xFF\xD8")) return std::nullopt;
  // The bound covers the furthest read in the loop, the byte at i + 8.
  for (std::size_t i = 2; i + 9 < b.size();) {
    if (std::uint8_t(b[i]) != 0xFF) return std::nullopt;
    const std::uint8_t marker = std::uint8_t(b[i + 1]);
    // A marker may be preceded by extra 0xFF fill bytes, so this moves on one byte and looks
    // again.
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    // C4, C8 and CC fall within the range of frame markers but do not start a frame.
    const bool sof =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) return std::pair{be16(b, i + 7), be16(b, i + 5)};
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;
    // The stored length includes its own two bytes but not the marker, so a length of 16 advances
    // 18. Even a length of zero moves on by two, so the loop ends.
    i += 2 + be16(b, i + 2);
  }
  return std::nullopt;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> webp_size(std::string_view b) {
  // Thirty bytes cover the furthest read of the three layouts below, b[29].
  if (b.size() < 30 || !b.starts_with("RIFF") || b.substr(8, 4) != "WEBP") return std::nullopt;
  const std::string_view chunk = b.substr(12, 4);
  // Width and height are stored minus one as 24-bit values.
  if (chunk == "VP8X") return std::pair{le24(b, 24) + 1, le24(b, 27) + 1};
  if (chunk == "VP8L" && std::uint8_t(b[20]) == 0x2F) {
    const std::uint32_t bits =
        std::uint32_t(std::uint8_t(b[21])) | std::uint32_t(std::uint8_t(b[22])) << 8 |
        std::uint32_t(std::uint8_t(b[23])) << 16 | std::uint32_t(std::uint8_t(b[24])) << 24;
    // Both sides are packed as 14-bit values minus one, width in the low bits.
    return std::pair{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
  }
  if (chunk == "VP8 " && b.substr(23, 3) == "\x9D\x01\x2A") {
    // The low 14 bits hold the side; the top two are a scaling hint and are masked off.
    return std::pair{le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF};
  }
  return std::nullopt;
}

std::string_view extension(ImageFormat f) {
  switch (f) {
    case ImageFormat::Png: return "png";
    case ImageFormat::Jpeg: return "jpg";
    case ImageFormat::Webp: return "webp";
    default: return "gif";
  }
}

// Pruning relies on this to leave other files alone. It accepts the two prefixes, or at least ten
// digits followed by "-", as in "1700000000-a.png".
bool stager_name(std::string_view name) {
  if (name.starts_with("clip-") || name.starts_with("shot-")) return true;
  std::size_t digits = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
  return digits >= 10 && digits < name.size() && name[digits] == '-';
}

std::expected<fs::path, std::string> stage(const std::optional<fs::path>& runtime,
                                           std::string_view ext, std::string_view bytes,
                                           std::chrono::system_clock::time_point now) {
  auto folder = staging_folder(runtime);
  if (!folder) return std::unexpected(std::string(kNotSaved));
  // Expired files go before the new one is written, which can free space for it.
  prune_expired_in(*folder, now);
  auto path = write_staged(*folder, clip_name(now, ext), bytes);
  if (!path) return std::unexpected(std::string(kNotSaved));
  return path;
}

std::uint32_t scaled(double factor, std::uint32_t side) {
  // Clamping to 1 keeps thin images alive: a side of 1 at factor 0.4 would round to 0.
  return std::uint32_t(std::clamp<long>(std::lround(factor * side), 1, long(kMaxSide)));
}

}  // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> header_size(std::string_view b,
                                                                   ImageFormat format) {
  switch (format) {
    case ImageFormat::Png:
      if (b.size() < 24 || !b.starts_with("\x89PNG\r\n\x1a\n") || b.substr(12, 4) != "IHDR")
        return std::nullopt;
      return std::pair{be32(b, 16), be32(b, 20)};
    case ImageFormat::Gif:
      if (b.size() < 10 || !(b.starts_with("GIF87a") || b.starts_with("GIF89a")))
        return std::nullopt;
      return std::pair{le16(b, 6), le16(b, 8)};
    case ImageFormat::Jpeg: return jpeg_size(b);
    case ImageFormat::Webp: return webp_size(b);
    default: return std::nullopt;
  }
}

std::vector<std::uint8_t> flatten_on_white(const Picture& p) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(std::size_t(p.width) * p.height * 3);
  for (std::size_t i = 0; i + 3 < p.rgba.size(); i += 4) {
    const unsigned a = p.rgba[i + 3];
    for (std::size_t c = 0; c < 3; ++c) {
      // Blends by alpha over white, with 127 added to round to nearest. A fully transparent pixel
      // gives 255, and an opaque 200 stays 200.
      rgb.push_back(std::uint8_t((p.rgba[i + c] * a + (255 - a) * 255 + 127) / 255));
    }
  }
  return rgb;
}

std::optional<fs::path> runtime_dir() {
  const char* v = std::getenv("XDG_RUNTIME_DIR");
  // An empty value fails this test as well as a relative one.
  if (!v || *v != '/') return std::nullopt;
  return fs::path(v);
}

std::expected<fs::path, std::string> staging_folder(const std::optional<fs::path>& runtime) {
  if (!runtime || !runtime->is_absolute()) {
    return std::unexpected(std::string("staging_folder_unavailable: XDG_RUNTIME_DIR is not set"));
  }
  // The runtime folder itself must be a real directory (lstat: a symbolic
  // link there is refused too).
  struct stat st {};
  if (::lstat(runtime->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return std::unexpected(std::string("staging_folder_unavailable: runtime folder"));
  }
  const fs::path folder = *runtime / kFolderName;
  if (auto made = platform::private_directory(folder); !made) {
    return std::unexpected("staging_folder_unavailable: " + made.error().message);
  }
  return folder;
}

std::expected<fs::path, std::string> write_staged(const fs::path& folder, std::string_view name,
                                                  std::string_view bytes) {
  // The name has to be a single path component, so that the joined path stays inside the folder.
  if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..") {
    return std::unexpected(std::string("staging_write_failed: bad name"));
  }
  const fs::path path = folder / name;
  auto fd = platform::private_file(path, true);
  if (!fd) return std::unexpected("staging_write_failed: " + fd.error().message);
  if (!platform::write_all(fd->get(), bytes) || ::fsync(fd->get()) != 0) {
    // errno is copied first because unlink may overwrite it.
    const int err = errno;
    ::unlink(path.c_str());  // never leave half an image for an agent to read
    return std::unexpected("staging_write_failed: " + std::string(std::strerror(err)));
  }
  return path;
}

void prune_expired_in(const fs::path& folder, std::chrono::system_clock::time_point now) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (!stager_name(name)) continue;
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link is judged by its own age and removed
    // without touching its target. Directories are skipped.
    if (::lstat(entry.path().c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    const auto mtime = std::chrono::system_clock::time_point(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));
    // A file dated in the future is kept, whatever its distance from now.
    if (mtime < now && now - mtime > kKeep) ::unlink(entry.path().c_str());
  }
}

// The prefix makes the file recognisable to later pruning, and the random part separates images
// staged in the same millisecond. A time before the epoch is written as 0.
std::string clip_name(std::chrono::system_clock::time_point now, std::string_view ext) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return "clip-" + std::to_string(ms < 0 ? 0 : ms) + "-" + platform::random_uuid().substr(0, 8) +
         "." + std::string(ext);
}

std::expected<fs::path, std::string> stage_clipboard_image(
    const ClipboardImage& image, ImageCodec* codec, const std::optional<fs::path>& runtime,
    std::chrono::system_clock::time_point now) {
  const std::string_view bytes = image.bytes;
  if (bytes.empty()) return std::unexpected(std::string(kEmpty));
  if (bytes.size() > kMaxInputBytes) return std::unexpected(std::string(kTooLarge));

  const ImageFormat f = image.format;
  const bool as_is_format = f == ImageFormat::Png || f == ImageFormat::Jpeg ||
                            f == ImageFormat::Webp || f == ImageFormat::Gif;
  // The original bytes are kept where possible, so nothing is lost to re-encoding. An unreadable
  // header or a side out of range is not an error here; the image goes on to the codec.
  if (as_is_format && bytes.size() <= kMaxStagedBytes) {
    const auto size = header_size(bytes, f);
    if (size && size->first >= 1 && size->first <= kMaxSide && size->second >= 1 &&
        size->second <= kMaxSide) {
      return stage(runtime, extension(f), bytes, now);
    }
  }

  if (!codec) return std::unexpected(std::string(kUnknown));
  std::optional<Picture> pic;
  // The declared format is tried first, except for SVG and TIFF, and a failure is followed by a
  // second attempt with no format named.
  if (f != ImageFormat::Svg && f != ImageFormat::Tiff) pic = codec->decode(bytes, f);
  if (!pic) pic = codec->decode(bytes, std::nullopt);
  if (!pic) return std::unexpected(std::string(kUnknown));
  if (pic->width == 0 || pic->height == 0) return std::unexpected(std::string(kBadSize));

  const std::uint32_t longer = std::max(pic->width, pic->height);
  if (longer > kMaxSide) {
    // One factor from the longer side is applied to both, which keeps the proportions apart from
    // rounding.
    const double factor = double(kMaxSide) / double(longer);
    *pic = codec->resize(*pic, scaled(factor, pic->width), scaled(factor, pic->height));
  }
  // These formats try PNG first, which can keep transparency. If it comes out too large or fails,
  // they join the rest on the JPEG route, where transparency is flattened on white.
  if (f == ImageFormat::Png || f == ImageFormat::Bmp || f == ImageFormat::Ico) {
    if (auto png = codec->encode_png(*pic); png && png->size() <= kMaxStagedBytes) {
      return stage(runtime, "png", *png, now);
    }
  }

  std::optional<std::string> jpeg;
  for (int attempt = 1; attempt <= 5; ++attempt) {
    jpeg = codec->encode_jpeg(pic->width, pic->height, flatten_on_white(*pic), 85);
    if (!jpeg) return std::unexpected(std::string(kJpegFailed));
    if (jpeg->size() <= kMaxStagedBytes) return stage(runtime, "jpg", *jpeg, now);
    if (attempt == 5) break;
    // JPEG size grows roughly with the pixel count, so each side shrinks by the square root of the
    // byte ratio, with a tenth taken off as margin. Four times the limit gives 0.5 * 0.9 = 0.45.
    const double scale = std::sqrt(double(kMaxStagedBytes) / double(jpeg->size())) * 0.9;
    const auto w = std::max<std::uint32_t>(std::uint32_t(std::floor(pic->width * scale)), 1);
    const auto h = std::max<std::uint32_t>(std::uint32_t(std::floor(pic->height * scale)), 1);
    // Ends the loop when neither side can shrink any more, as with a single pixel.
    if (w >= pic->width && h >= pic->height) break;
    *pic = codec->resize(*pic, w, h);
  }
  // The last attempt, already over the staging limit, is measured against the separate
  // kMaxJpegBytes before giving up.
  if (jpeg && jpeg->size() <= kMaxJpegBytes) return stage(runtime, "jpg", *jpeg, now);
  return std::unexpected(std::string(kStillTooLarge));
}

}  // namespace tarv::app::terminal::media
