#include "markdown/image_check.hpp"

#include <sys/stat.h>

#include <fstream>
#include <vector>

#include "markdown/html.hpp"

namespace tarv::markdown {

namespace {

std::uint32_t be16(std::string_view s, std::size_t i) {
  return (std::uint32_t(std::uint8_t(s[i])) << 8) | std::uint8_t(s[i + 1]);
}
std::uint32_t be32(std::string_view s, std::size_t i) {
  return (be16(s, i) << 16) | be16(s, i + 2);
}
std::uint32_t le16(std::string_view s, std::size_t i) {
  return std::uint32_t(std::uint8_t(s[i])) | (std::uint32_t(std::uint8_t(s[i + 1])) << 8);
}
std::uint32_t le24(std::string_view s, std::size_t i) {
  return le16(s, i) | (std::uint32_t(std::uint8_t(s[i + 2])) << 16);
}
std::uint32_t le32(std::string_view s, std::size_t i) {
  return le16(s, i) | (le16(s, i + 2) << 16);
}

std::optional<ImageSize> jpeg_size(std::string_view s) {
  std::size_t i = 2;
  while (i + 9 < s.size()) {
    if (std::uint8_t(s[i]) != 0xFF) return std::nullopt;
    std::uint8_t marker = std::uint8_t(s[i + 1]);
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    bool sof =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) return ImageSize{be16(s, i + 7), be16(s, i + 5)};
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += 2;
      continue;
    }
    i += 2 + be16(s, i + 2);
  }
  return std::nullopt;
}

}  // namespace

std::optional<ImageSize> image_header_size(std::string_view s) {
  if (s.size() >= 24 && s.substr(0, 8) == "\x89PNG\r\n\x1a\n" && s.substr(12, 4) == "IHDR")
    return ImageSize{be32(s, 16), be32(s, 20)};
  if (s.size() >= 10 && (s.substr(0, 6) == "GIF87a" || s.substr(0, 6) == "GIF89a"))
    return ImageSize{le16(s, 6), le16(s, 8)};
  if (s.size() >= 4 && std::uint8_t(s[0]) == 0xFF && std::uint8_t(s[1]) == 0xD8)
    return jpeg_size(s);
  if (s.size() >= 26 && s.substr(0, 2) == "BM") {
    auto w = std::int32_t(le32(s, 18)), h = std::int32_t(le32(s, 22));
    return ImageSize{std::uint32_t(w < 0 ? -std::int64_t(w) : w),
                     std::uint32_t(h < 0 ? -std::int64_t(h) : h)};
  }
  if (s.size() >= 30 && s.substr(0, 4) == "RIFF" && s.substr(8, 4) == "WEBP") {
    std::string_view chunk = s.substr(12, 4);
    if (chunk == "VP8X") return ImageSize{le24(s, 24) + 1, le24(s, 27) + 1};
    if (chunk == "VP8 ") return ImageSize{le16(s, 26) & 0x3FFF, le16(s, 28) & 0x3FFF};
    if (chunk == "VP8L") {
      std::uint32_t b = le32(s, 21);
      return ImageSize{(b & 0x3FFF) + 1, ((b >> 14) & 0x3FFF) + 1};
    }
    return std::nullopt;
  }
  if (s.size() >= 8 && s.substr(0, 4) == std::string_view("\0\0\1\0", 4)) {
    std::uint32_t w = std::uint8_t(s[6]), h = std::uint8_t(s[7]);
    return ImageSize{w ? w : 256, h ? h : 256};
  }
  return std::nullopt;
}

bool svg_is_self_contained(std::string_view svg) {
  std::string l = ascii_lower(svg);
  if (l.find("<!entity") != std::string::npos || l.find("<script") != std::string::npos ||
      l.find("@import") != std::string::npos || l.find("xi:include") != std::string::npos)
    return false;
  // Every reference must point inside the document ("#id") or be inline data.
  for (std::string_view attr : {"href=\"", "href='", "src=\"", "src='", "url("}) {
    for (std::size_t at = l.find(attr); at != std::string::npos; at = l.find(attr, at + 1)) {
      std::size_t v = at + attr.size();
      while (v < l.size() && (l[v] == ' ' || l[v] == '"' || l[v] == '\'')) ++v;
      std::string_view rest = std::string_view(l).substr(v);
      if (!rest.starts_with("#") && !rest.starts_with("data:")) return false;
    }
  }
  return true;
}

std::string media_extension(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  return ascii_lower(name.substr(dot + 1));
}

bool is_raster(std::string_view path) {
  std::string e = media_extension(path);
  return e == "png" || e == "jpg" || e == "jpeg" || e == "gif" || e == "bmp" || e == "ico" ||
         e == "webp";
}

namespace {

std::shared_ptr<const CheckedImage> check_file(const std::string& path, std::uint64_t size) {
  // Read whole, then judged: the file may change between the stat and the
  // read, so the read is capped and the bytes are what count.
  std::ifstream in(path, std::ios::binary);
  std::string all(static_cast<std::size_t>(size), '\0');
  in.read(all.data(), std::streamsize(all.size()));
  all.resize(std::size_t(in.gcount()));
  bool ok = false;
  if (media_extension(path) == "svg") {
    ok = svg_is_self_contained(all);
  } else {
    // The header lies within the first bytes; a JPEG's frame header may
    // follow large metadata.
    auto dims = image_header_size(std::string_view(all).substr(0, 256 * 1024));
    ok = dims && dims->width > 0 && dims->height > 0 && dims->width <= kMaxImageSide &&
         dims->height <= kMaxImageSide &&
         std::uint64_t(dims->width) * dims->height <= kMaxImagePixels;
  }
  if (!ok) return nullptr;
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : all) h = (h ^ c) * 0x100000001B3ull;
  const std::string key = "md:" + std::to_string(h) + ":" + std::to_string(all.size());
  return std::make_shared<const CheckedImage>(
      CheckedImage{std::make_shared<const std::string>(std::move(all)), key});
}

std::uint64_t held(const std::shared_ptr<const CheckedImage>& r) {
  return r && r->bytes ? r->bytes->size() : 0;
}

}  // namespace

std::shared_ptr<const CheckedImage> ImageChecks::checked(const std::string& path) {
  const std::string ext = media_extension(path);
  struct stat st {};
  if (!(is_raster(path) || ext == "svg") || ::stat(path.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode)) {
    // Nothing to keep for a missing file: it may appear later.
    if (auto it = cache_.find(path); it != cache_.end()) forget(it);
    return nullptr;
  }
  const Stamp stamp{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::uint64_t(st.st_size),
                    std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
  if (auto it = cache_.find(path); it != cache_.end()) {
    if (it->second.stamp == stamp) {
      uses_.splice(uses_.begin(), uses_, it->second.use);
      return it->second.result;
    }
    forget(it);
  }
  auto result = stamp.size <= kMaxImageFileBytes ? check_file(path, stamp.size) : nullptr;
  keep(path, stamp, result);
  return result;
}

void ImageChecks::keep(const std::string& path, Stamp stamp,
                       std::shared_ptr<const CheckedImage> result) {
  uses_.push_front(path);
  bytes_ += held(result);
  cache_[path] = Entry{stamp, std::move(result), uses_.begin()};
  // The one just checked stays even alone over the budget: it is shown.
  while (cache_.size() > 1 && (cache_.size() > kMaxCheckedImages || bytes_ > kMaxCheckedBytes))
    forget(cache_.find(uses_.back()));
}

void ImageChecks::forget(std::map<std::string, Entry>::iterator it) {
  bytes_ -= held(it->second.result);
  uses_.erase(it->second.use);
  cache_.erase(it);
}

}  // namespace tarv::markdown
