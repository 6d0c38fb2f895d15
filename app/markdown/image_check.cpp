/*
 * Decides whether a picture file may be shown and caches the verdict by path. look stamps the
 * file, answers from the cache while the stamp is unchanged, and otherwise runs check_file, either
 * at once or through offload_, whose result comes back through land. Raster files are judged by
 * the size in their header, SVG by a search for outside references. cache_, the recency list uses_
 * and the total bytes_ must change together, which keep, land and forget see to. No lock guards
 * them, so land must not run at the same time as look.
 */
#include "markdown/image_check.hpp"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "markdown/html.hpp"

namespace tarv::markdown {

namespace {

// The cast to an unsigned byte comes first because a signed char of 0xFF would widen to a negative
// number. These readers check no bounds; callers do.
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
  // Starts after the two-byte start marker and hops from segment to segment until a frame header.
  std::size_t i = 2;
  // Leaves room for the reads below, the furthest of which is byte i + 8.
  while (i + 9 < s.size()) {
    if (std::uint8_t(s[i]) != 0xFF) return std::nullopt;
    std::uint8_t marker = std::uint8_t(s[i + 1]);
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    // C4, C8 and CC lie in the same range but are not frame headers. The frame header holds the
    // height at i + 5 and the width at i + 7.
    bool sof =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) return ImageSize{be16(s, i + 7), be16(s, i + 5)};
    // These markers stand alone, with no length field after them.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += 2;
      continue;
    }
    // The length counts its own two bytes but not the marker: a length of 16 moves i by 18. Even a
    // length of 0 moves it forward.
    i += 2 + be16(s, i + 2);
  }
  return std::nullopt;
}

}  // namespace

// Goes by the leading bytes, not the file name. Each format checks the length first so that its
// fixed offsets stay inside s.
std::optional<ImageSize> image_header_size(std::string_view s) {
  if (s.size() >= 24 && s.substr(0, 8) == "\x89PNG\r\n\x1a\n" && s.substr(12, 4) == "IHDR")
    return ImageSize{be32(s, 16), be32(s, 20)};
  if (s.size() >= 10 && (s.substr(0, 6) == "GIF87a" || s.substr(0, 6) == "GIF89a"))
    return ImageSize{le16(s, 6), le16(s, 8)};
  if (s.size() >= 4 && std::uint8_t(s[0]) == 0xFF && std::uint8_t(s[1]) == 0xD8)
    return jpeg_size(s);
  if (s.size() >= 26 && s.substr(0, 2) == "BM") {
    // A negative height marks rows stored top down. The widening before the minus matters for the
    // lowest 32-bit value, whose negation does not fit in 32 bits.
    auto w = std::int32_t(le32(s, 18)), h = std::int32_t(le32(s, 22));
    return ImageSize{std::uint32_t(w < 0 ? -std::int64_t(w) : w),
                     std::uint32_t(h < 0 ? -std::int64_t(h) : h)};
  }
  if (s.size() >= 30 && s.substr(0, 4) == "RIFF" && s.substr(8, 4) == "WEBP") {
    std::string_view chunk = s.substr(12, 4);
    // VP8X and VP8L store each side minus one, so 0 means 1. VP8 stores it directly in 14 bits,
    // and the mask removes the two scaling bits above.
    if (chunk == "VP8X") return ImageSize{le24(s, 24) + 1, le24(s, 27) + 1};
    if (chunk == "VP8 ") return ImageSize{le16(s, 26) & 0x3FFF, le16(s, 28) & 0x3FFF};
    if (chunk == "VP8L") {
      std::uint32_t b = le32(s, 21);
      return ImageSize{(b & 0x3FFF) + 1, ((b >> 14) & 0x3FFF) + 1};
    }
    return std::nullopt;
  }
  // The length is given because the literal holds NUL bytes. A stored side of 0 stands for 256,
  // which does not fit in a byte.
  if (s.size() >= 8 && s.substr(0, 4) == std::string_view("\0\0\1\0", 4)) {
    std::uint32_t w = std::uint8_t(s[6]), h = std::uint8_t(s[7]);
    return ImageSize{w ? w : 256, h ? h : 256};
  }
  return std::nullopt;
}

// A text search, not a parse, so a listed word rejects the picture even inside a comment or a
// label.
bool svg_is_self_contained(std::string_view svg) {
  std::string l = ascii_lower(svg);
  if (l.find("<!entity") != std::string::npos || l.find("<script") != std::string::npos ||
      l.find("@import") != std::string::npos || l.find("xi:include") != std::string::npos)
    return false;
  // Every reference must point inside the document ("#id") or be inline data.
  for (std::string_view attr : {"href=\"", "href='", "src=\"", "src='", "url("}) {
    for (std::size_t at = l.find(attr); at != std::string::npos; at = l.find(attr, at + 1)) {
      // Skips blanks and quotes so that `url('#g')` is judged by its `#`. The `href` patterns also
      // catch `xlink:href`.
      std::size_t v = at + attr.size();
      while (v < l.size() && (l[v] == ' ' || l[v] == '"' || l[v] == '\'')) ++v;
      std::string_view rest = std::string_view(l).substr(v);
      if (!rest.starts_with("#") && !rest.starts_with("data:")) return false;
    }
  }
  return true;
}

// The directory is cut off first, so the dot in `a.b/c` does not count. A name such as `.png` has
// no extension.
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

// Null means refused. Works from its arguments alone and touches no cache state, so it can run
// away from the cache's thread.
std::shared_ptr<const CheckedImage> check_file(const std::string& path, std::uint64_t size) {
  // Read whole, then judged: the file may change between the stat and the
  // read, so the read is capped and the bytes are what count.
  std::ifstream in(path, std::ios::binary);
  std::string all(static_cast<std::size_t>(size), '\0');
  in.read(all.data(), std::streamsize(all.size()));
  // A file that shrank gives fewer bytes than asked for; the zero padding must not be judged or
  // hashed.
  all.resize(std::size_t(in.gcount()));
  bool ok = false;
  if (media_extension(path) == "svg") {
    ok = svg_is_self_contained(all);
  } else {
    // The header lies within the first bytes; a JPEG's frame header may
    // follow large metadata.
    auto dims = image_header_size(std::string_view(all).substr(0, 256 * 1024));
    // The product is taken in 64 bits, as 65536 times 65536 would wrap to 0 in 32.
    ok = dims && dims->width > 0 && dims->height > 0 && dims->width <= kMaxImageSide &&
         dims->height <= kMaxImageSide &&
         std::uint64_t(dims->width) * dims->height <= kMaxImagePixels;
  }
  if (!ok) return nullptr;
  // The key comes from the content and its length, not the path: equal bytes under two paths share
  // a key, and edited bytes normally get a new one.
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : all) h = (h ^ c) * 0x100000001B3ull;
  const std::string key = "md:" + std::to_string(h) + ":" + std::to_string(all.size());
  return std::make_shared<const CheckedImage>(
      CheckedImage{std::make_shared<const std::string>(std::move(all)), key});
}

// What an entry adds to bytes_. A refused or still pending one counts 0.
std::uint64_t held(const std::shared_ptr<const CheckedImage>& r) {
  return r && r->bytes ? r->bytes->size() : 0;
}

}  // namespace

namespace {

// The file as it is now, when it is a candidate picture at all.
std::optional<ImageChecks::Stamp> stamp_of(const std::string& path) {
  struct stat st {};
  // The extension is tested first, so other paths cost no stat call. Directories, pipes and
  // devices are turned away.
  if (!(is_raster(path) || media_extension(path) == "svg") || ::stat(path.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode))
    return std::nullopt;
  // Device and inode are included so that a file replaced by another of equal size and time is
  // still noticed.
  return ImageChecks::Stamp{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino),
                            std::uint64_t(st.st_size),
                            std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

ImageLook look_of(const std::shared_ptr<const CheckedImage>& result) {
  return result ? ImageLook{ImageLook::State::Ready, result} : ImageLook{};
}

}  // namespace

ImageLook ImageChecks::look(const std::string& path, std::function<void()> ready) {
  const auto stamp = stamp_of(path);
  if (!stamp) {
    // Nothing to keep for a missing file: it may appear later.
    if (auto it = cache_.find(path); it != cache_.end()) forget(it);
    return {};
  }
  if (auto it = cache_.find(path); it != cache_.end()) {
    if (it->second.stamp == *stamp) {
      // Moves the list node to the front without invalidating the stored iterator.
      uses_.splice(uses_.begin(), uses_, it->second.use);
      it->second.render = render_;
      // Ticket 0 marks a finished check; any other value belongs to the one still running.
      if (it->second.ticket == 0) return look_of(it->second.result);
      // The latest render waits; the ones before it are redrawn by it.
      if (ready) it->second.ready = std::move(ready);
      return {ImageLook::State::Checking, nullptr};
    }
    forget(it);
  }
  if (stamp->size > kMaxImageFileBytes) {
    // A refusal is cached too, so the file is not looked into again until its stamp changes.
    keep(path, Entry{*stamp, nullptr, {}, 0, nullptr});
    return {};
  }
  if (!offload_) {
    // The answer is returned directly, so ready is not called.
    auto result = check_file(path, stamp->size);
    keep(path, Entry{*stamp, result, {}, 0, nullptr});
    return look_of(result);
  }
  const std::uint64_t ticket = ++tickets_;
  // Stored before offload_ is called, so land finds the ticket however soon it runs.
  keep(path, Entry{*stamp, nullptr, {}, ticket, std::move(ready)});
  // The weak pointer lets the cache be destroyed while a check runs; the result is then dropped.
  // Path and size are copied because the caller's may be gone by then.
  offload_([weak = weak_from_this(), path, size = stamp->size, ticket]() -> std::function<void()> {
    auto result = check_file(path, size);
    return [weak, path, ticket, result = std::move(result)]() mutable {
      if (auto self = weak.lock()) self->land(path, ticket, std::move(result));
    };
  });
  return {ImageLook::State::Checking, nullptr};
}

// Starts no check and leaves the recency order alone. A file without a current entry reads as
// Checking unless it is too large.
ImageLook ImageChecks::peek(const std::string& path) const {
  const auto stamp = stamp_of(path);
  if (!stamp) return {};
  const auto it = cache_.find(path);
  if (it == cache_.end() || it->second.stamp != *stamp)
    return stamp->size > kMaxImageFileBytes ? ImageLook{}
                                            : ImageLook{ImageLook::State::Checking, nullptr};
  if (it->second.ticket != 0) return {ImageLook::State::Checking, nullptr};
  return look_of(it->second.result);
}

void ImageChecks::land(const std::string& path, std::uint64_t ticket,
                       std::shared_ptr<const CheckedImage> result) {
  // A check overtaken by a change of the file, or dropped from the cache,
  // is not kept.
  const auto it = cache_.find(path);
  if (it == cache_.end() || it->second.ticket != ticket) return;
  auto ready = std::move(it->second.ready);
  it->second.ticket = 0;
  it->second.ready = nullptr;
  bytes_ += held(result);
  it->second.result = std::move(result);
  trim(path);
  // Called last, since the callback may call back into the cache and invalidate `it`.
  if (ready) ready();
}

// The path must not be cached yet: overwriting an entry would leave its old list node and byte
// count behind. look calls forget first.
void ImageChecks::keep(const std::string& path, Entry entry) {
  uses_.push_front(path);
  entry.use = uses_.begin();
  entry.render = render_;
  bytes_ += held(entry.result);
  cache_[path] = std::move(entry);
  trim(path);
}

void ImageChecks::trim(const std::string& kept) {
  // The one just checked stays even alone over the budget: it is shown;
  // so do the others the current render asked for.
  const auto shown = [&](const std::string& path) {
    if (path == kept) return true;
    // Relies on every path in uses_ being in cache_. A render_ of 0 protects nothing.
    return render_ != 0 && cache_.find(path)->second.render == render_;
  };
  // From the least recently asked on; `after` stays valid past the one
  // forgotten.
  auto after = uses_.end();
  while (cache_.size() > 1 && (cache_.size() > kMaxCheckedImages || bytes_ > kMaxCheckedBytes)) {
    auto at = after;
    while (at != uses_.begin() && shown(*std::prev(at))) --at;
    // Everything left is protected, so the cache may stay over its limits.
    if (at == uses_.begin()) break;
    const auto victim = std::prev(at);
    // The next search resumes here, so protected entries already passed are not tested again.
    after = at;
    forget(cache_.find(*victim));
  }
}

void ImageChecks::forget(std::map<std::string, Entry>::iterator it) {
  // Reads the entry before erasing it. A waiting ready callback is dropped without being called.
  bytes_ -= held(it->second.result);
  uses_.erase(it->second.use);
  cache_.erase(it);
}

}  // namespace tarv::markdown
