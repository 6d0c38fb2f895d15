/*
 * Writes small made-up pictures to a temporary folder and checks what probe_picture says of each:
 * accepted with its size and bytes, or refused with the text shown to the user. The helpers build
 * just enough of a PNG or SVG to reach one limit at a time. Each test gets its own folder, removed
 * afterwards.
 */
#include "files/picture_probe.hpp"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace tarv::app::files {
namespace {

namespace fs = std::filesystem;

// PNG stores its integers with the most significant byte first.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// A PNG signature and header chunk: all a dimension check reads.
std::string png_header(std::uint32_t w, std::uint32_t h) {
  // The explicit lengths matter: the five header bytes contain NULs and would otherwise be cut
  // after two. 13 is the chunk's data length, 4 + 4 + 5. The checksum is just zero, so the
  // accepted cases rely on the probe not verifying it.
  return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) +
         std::string("\x08\x02\x00\x00\x00", 5) + be32(0);
}

std::string svg_of_size(std::size_t bytes, std::string_view body = "") {
  std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
  head += body;
  std::string tail = "</svg>";
  // `bytes` must cover head and tail, or the unsigned subtraction wraps to a huge size.
  std::string pad(bytes - head.size() - tail.size(), ' ');
  return head + pad + tail;
}

class PictureProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tarv-probe-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern is a writable string and is copied to dir_
    // only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& bytes) {
    const auto p = dir_ / name;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is used.
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  fs::path dir_;
};

TEST_F(PictureProbe, LimitsAndFormats) {
  struct Case {
    std::string name, bytes;
    ProbeVerdict want;
  };
  // 16384 × 3906 is 63,995,904 pixels and passes; one more row makes 64,012,288 and fails. 16385 ×
  // 1 has few pixels and fails on its side alone. "photo.jpg" holds PNG data, which its name does
  // not match.
  const Case cases[] = {
      {"edge.png", png_header(16384, 3906), {true, std::pair{16384u, 3906u}, {}}},
      {"tall.png",
       png_header(16384, 3907),
       {false, std::nullopt, "图片尺寸 16384 × 3907 太大，这里不预览。"}},
      {"wide.png",
       png_header(16385, 1),
       {false, std::nullopt, "图片尺寸 16385 × 1 太大，这里不预览。"}},
      {"empty.png", png_header(0, 0), {false, std::nullopt, "这张图片没有内容。"}},
      {"photo.jpg", png_header(10, 10), {false, std::nullopt, "无法识别这张图片的格式。"}},
      {"noise.gif", "not a picture", {false, std::nullopt, "无法识别这张图片的格式。"}},
      {"exact.svg", svg_of_size(8'000'000), {true, std::nullopt, {}}},
      {"big.svg",
       svg_of_size(8'000'001),
       {false, std::nullopt, "SVG 有 8.0 MB，超过 8 MB，这里不预览。"}},
      {"linked.svg",
       svg_of_size(200, "<image href=\"http://example.com/x.png\"/>"),
       {false, std::nullopt, "这张 SVG 引用了外部内容，这里不预览。"}},
  };
  for (const auto& c : cases) {
    const auto got = probe_picture(write(c.name, c.bytes));
    EXPECT_EQ(ProbeVerdict::of(got), c.want) << c.name;
    // What passed comes with the very bytes checked, for the decoder.
    if (c.want.ok) {
      ASSERT_TRUE(got.bytes) << c.name;
      EXPECT_EQ(*got.bytes, c.bytes) << c.name;
    } else {
      EXPECT_FALSE(got.bytes) << c.name;
    }
  }
}

TEST_F(PictureProbe, OversizedFileIsRefusedBeforeReading) {
  const auto p = dir_ / "huge.png";
  { std::ofstream(p, std::ios::binary) << png_header(10, 10); }
  // Grows the file past the limit without writing the data; its 10 × 10 header is fine, so only
  // the file size can refuse it.
  fs::resize_file(p, 64'000'001);
  EXPECT_EQ(probe_picture(p.string()).failure, "图片有 64.0 MB，超过 64 MB，这里不预览。");
  EXPECT_EQ(probe_picture((dir_ / "missing.png").string()).failure,
            "无法读取这张图片：No such file or directory");
}

}  // namespace
}  // namespace tarv::app::files
