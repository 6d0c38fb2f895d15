#include "terminal/image_cache.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tarv::app::terminal {
namespace {

// One RGBA image of w x h pixels shown whole under `id`.
vt::ImagePlacement shown(std::uint32_t id, std::uint32_t w, std::uint32_t h,
                         const std::vector<std::uint8_t>& data) {
  vt::ImagePlacement p;
  p.image_id = id;
  p.stamp = id;
  p.format = 1;
  p.image_width = w;
  p.image_height = h;
  p.width = w;
  p.height = h;
  p.data = data.data();
  p.data_len = data.size();
  return p;
}

TEST(ImageCache, AtMost256PicturesAreKeptAndTheRestWaitForRoom) {
  const std::vector<std::uint8_t> pixel(4, 0xff);
  std::vector<vt::ImagePlacement> placements;
  for (std::uint32_t id = 1; id <= 300; ++id) placements.push_back(shown(id, 1, 1, pixel));
  ImageCache cache;
  cache.prepare(placements);
  EXPECT_EQ(cache.size(), ImageCache::max_entries);
  EXPECT_EQ(cache.refused(), 300u - ImageCache::max_entries);
  EXPECT_NE(cache.find(placements[255]), nullptr);
  EXPECT_EQ(cache.find(placements[256]), nullptr);
  // Once the first ones are no longer shown, the others get their room.
  placements.erase(placements.begin(), placements.begin() + 100);
  cache.prepare(placements);
  EXPECT_EQ(cache.size(), 200u);
  EXPECT_EQ(cache.refused(), 0u);
  EXPECT_NE(cache.find(placements.back()), nullptr);
}

TEST(ImageCache, ThePicturesStayWithin32MiB) {
  // 1448 x 1448 RGBA is just under 8 MiB: four fit, a fifth does not.
  const std::uint32_t side = 1448;
  const std::vector<std::uint8_t> data(std::size_t(side) * side * 4, 0x80);
  std::vector<vt::ImagePlacement> placements;
  for (std::uint32_t id = 1; id <= 5; ++id) placements.push_back(shown(id, side, side, data));
  ImageCache cache;
  cache.prepare(placements);
  EXPECT_EQ(cache.size(), 4u);
  EXPECT_LE(cache.bytes(), ImageCache::max_bytes);
  EXPECT_EQ(cache.find(placements[4]), nullptr);
  EXPECT_EQ(cache.refused(), 1u);
}

TEST(ImageCache, APictureOver32MiBIsNeverConverted) {
  // 4000 x 4000 RGBA: 61 MiB of pixels.
  const std::vector<std::uint8_t> data(std::size_t(4000) * 4000 * 4, 0x10);
  const auto huge = shown(1, 4000, 4000, data);
  EXPECT_FALSE(image_pixels(huge).has_value());
  ImageCache cache;
  cache.prepare({huge});
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.refused(), 1u);
  // A part of it within the bound is drawn.
  auto part = huge;
  part.src_w = part.src_h = 1000;
  cache.prepare({part});
  EXPECT_NE(cache.find(part), nullptr);
  EXPECT_EQ(cache.bytes(), 1000u * 1000u * 4u);
}

TEST(ImageCache, ClearingForgetsEveryPicture) {
  const std::vector<std::uint8_t> pixel(4, 0xff);
  ImageCache cache;
  const auto p = shown(1, 1, 1, pixel);
  cache.prepare({p});
  ASSERT_NE(cache.find(p), nullptr);
  cache.clear();
  EXPECT_EQ(cache.find(p), nullptr);
  EXPECT_EQ(cache.bytes(), 0u);
}

}  // namespace
}  // namespace tarv::app::terminal
