/*
 * Keeps converted pictures keyed by what they show, so a frame that repeats a placement reuses its
 * pixels. Each prepare evicts first, then converts newcomers in placement order, and find only
 * looks up what that left behind. The byte total has to follow every insertion and removal,
 * because admission is decided from it.
 */
#include "terminal/image_cache.hpp"

#include <cstdio>
#include <unordered_set>

namespace tarv::app::terminal {

// Image 7 with stamp 3 and a 64 by 32 source at the origin gives "7:3:0,0,64,32". The separators
// keep neighbouring numbers from running together.
std::string image_key(const vt::ImagePlacement& i) {
  return std::to_string(i.image_id) + ":" + std::to_string(i.stamp) + ":" +
         std::to_string(i.src_x) + "," + std::to_string(i.src_y) + "," + std::to_string(i.src_w) +
         "," + std::to_string(i.src_h);
}

namespace {
std::uint64_t picture_bytes(const ImagePixels& px) { return std::uint64_t(px.bgra.size()) * 4; }
}  // namespace

void ImageCache::prepare(const std::vector<vt::ImagePlacement>& placements) {
  std::unordered_set<std::string> shown;
  shown.reserve(placements.size());
  for (const auto& p : placements) shown.insert(image_key(p));
  // Pictures no longer shown (scrolled away, deleted) go first, so what
  // is shown now has the room.
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (shown.contains(it->first)) {
      ++it;
    } else {
      // The size is read from the entry, so it must be subtracted before the erase destroys it.
      bytes_ -= picture_bytes(it->second);
      it = entries_.erase(it);
    }
  }
  std::size_t refused = 0;
  for (const auto& p : placements) {
    std::string key = image_key(p);
    // This also covers two placements of the same picture in one frame: the second finds the first
    // one's entry.
    if (entries_.contains(key)) continue;
    // The size is known before converting: a picture over the bounds is
    // never converted.
    const auto bytes = image_bytes(p);
    if (!bytes) continue;
    // A 2000 by 2000 picture takes 16,000,000 bytes, so two fit within max_bytes and a third is
    // refused.
    if (*bytes > max_image_bytes || entries_.size() >= max_entries || bytes_ + *bytes > max_bytes) {
      ++refused;
      continue;
    }
    auto pixels = image_pixels(p);
    if (!pixels) continue;
    bytes_ += picture_bytes(*pixels);
    entries_.emplace(std::move(key), std::move(*pixels));
  }
  // Reported only when the count changes, so a steady scene does not print a line on every
  // prepare.
  if (refused != refused_ && refused > 0)
    std::fprintf(stderr,
                 "tarv: debug: %zu terminal images not drawn (over the image memory bounds)\n",
                 refused);
  refused_ = refused;
}

const ImagePixels* ImageCache::find(const vt::ImagePlacement& placement) const {
  auto found = entries_.find(image_key(placement));
  return found == entries_.end() ? nullptr : &found->second;
}

void ImageCache::clear() {
  entries_.clear();
  bytes_ = 0;
  refused_ = 0;
}

}  // namespace tarv::app::terminal
