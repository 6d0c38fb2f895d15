#pragma once
// The pictures of the terminal images a frame shows, converted once per
// image transmission and kept while they are shown. Programs choose how
// many images they place and how large, so the cache has bounds of its
// own: at most 256 pictures and 32 MiB of pixels; a picture that does not
// fit is not drawn (quietly, with a debug line) until others leave.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "terminal/image_pixels.hpp"
#include "terminal/vt.hpp"

namespace tarv::app::terminal {

// What tells one picture from another: image, transmission and source
// rectangle.
std::string image_key(const vt::ImagePlacement& placement);

class ImageCache {
 public:
  static constexpr std::size_t max_entries = 256;
  static constexpr std::uint64_t max_bytes = 32ull << 20;

  // Keeps the pictures of `placements` and drops every other; converts
  // the new ones while the bounds allow.
  void prepare(const std::vector<vt::ImagePlacement>& placements);
  // The placement's picture; null when it is not cached.
  const ImagePixels* find(const vt::ImagePlacement& placement) const;
  void clear();

  std::size_t size() const { return entries_.size(); }
  std::uint64_t bytes() const { return bytes_; }
  // Placements the last `prepare` left without a picture for the bounds.
  std::size_t refused() const { return refused_; }

 private:
  std::unordered_map<std::string, ImagePixels> entries_;
  std::uint64_t bytes_ = 0;
  std::size_t refused_ = 0;
};

}  // namespace tarv::app::terminal
