// Staging of clipboard images in a real temporary runtime folder.

#include "terminal/media.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "temp_dir.hpp"

namespace tarv::app::terminal::media {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Clock = std::chrono::system_clock;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Uses lstat, so for a symbolic link this is the mode of the link and not of its target. The mask
// drops the file type and keeps the permission, set-id and sticky bits.
unsigned mode_of(const fs::path& p) {
  // Zeroed first: if lstat fails the result is 0, which matches neither 0700 nor 0600, so a
  // missing file fails the check.
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// Most significant byte first, the order PNG uses for its integers: 1200 is 0x4B0 and becomes 00
// 00 04 B0.
std::string be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// A PNG signature and header chunk: enough for the size; padded to `size`.
std::string png(std::uint32_t w, std::uint32_t h, std::size_t size = 64) {
  std::string b = "\x89PNG\r\n\x1a\n" + be32(13) + "IHDR" + be32(w) + be32(h) + "\x08\x06";
  // The max keeps a small `size` from cutting into the 26 header bytes.
  b.resize(std::max(size, b.size()), '\0');
  return b;
}

TEST(Media, HeaderSizes) {
  struct Case {
    std::string bytes;
    ImageFormat format;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  };
  // The four-byte segment before the frame header has to be skipped by its length, which counts
  // its own two bytes. In the frame header the height precedes the width: 0x0258 is 600 and 0x0320
  // is 800. Pieces with zero bytes are given an explicit length, since a plain literal would end
  // at the first zero.
  std::string jpeg = "\xFF\xD8\xFF\xE0" + std::string("\x00\x04", 2) + "ab" + "\xFF\xC0" +
                     std::string("\x00\x11\x08\x02\x58\x03\x20", 7) + std::string(10, '\0');
  // The extended WebP header stores each side less one, in three little-endian bytes: FF 03 00 is
  // 1023, so the width is 1024, and C7 02 00 is 711, so the height is 712.
  std::string webp = "RIFF" + std::string(4, '\0') + "WEBPVP8X" + std::string(8, '\0') +
                     std::string("\xFF\x03\x00\xC7\x02\x00", 6) + std::string(4, '\0');
  // The GIF sides are little-endian: 40 01 is 320 and F0 00 is 240. Bytes that do not match the
  // stated format, or that end before the size, give no value.
  const Case cases[] = {
      {png(1200, 800), ImageFormat::Png, std::pair{1200u, 800u}},
      {"GIF89a" + std::string("\x40\x01\xF0\x00", 4), ImageFormat::Gif, std::pair{320u, 240u}},
      {jpeg, ImageFormat::Jpeg, std::pair{800u, 600u}},
      {webp, ImageFormat::Webp, std::pair{1024u, 712u}},
      {png(5, 5), ImageFormat::Jpeg, std::nullopt},
      {"\x89PNG", ImageFormat::Png, std::nullopt},
      {"", ImageFormat::Gif, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(header_size(c.bytes, c.format), c.size);
}

TEST(Media, StagingFolderIsPrivateAndNeverFollowsALink) {
  TempDir run;
  // Having no runtime folder and having a relative one are both errors; there is no fallback to
  // another place.
  EXPECT_FALSE(staging_folder(std::nullopt));
  EXPECT_FALSE(staging_folder(fs::path("relative/run")));

  const auto folder = staging_folder(run.path);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, run.path / "tarv-vezu-drops");
  EXPECT_EQ(mode_of(*folder), 0700u);
  EXPECT_TRUE(staging_folder(run.path));  // again: the same folder is fine

  // Each refusal gets its own parent folder, so that what one case leaves behind cannot cause the
  // next result.
  TempDir wide, elsewhere, linked;
  fs::create_directory(wide.path / "tarv-vezu-drops");
  fs::permissions(wide.path / "tarv-vezu-drops", fs::perms(0755));
  EXPECT_FALSE(staging_folder(wide.path));  // readable by others: refused

  fs::create_symlink(elsewhere.path, linked.path / "tarv-vezu-drops");
  EXPECT_FALSE(staging_folder(linked.path));  // a link planted in its place

  // Here the runtime folder itself is the link. Its target was accepted above, so the refusal can
  // only come from the link.
  fs::create_symlink(run.path, linked.path / "run-link");
  EXPECT_FALSE(staging_folder(linked.path / "run-link"));
}

TEST(Media, StagedFilesAreNewPrivateFiles) {
  TempDir run;
  const auto folder = staging_folder(run.path).value();
  const auto path = write_staged(folder, "clip-1-abcdef01.png", "data");
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(read(*path), "data");
  EXPECT_EQ(mode_of(*path), 0600u);
  // An existing name is an error and not an overwrite; reading the file again proves that its
  // first content survived.
  EXPECT_FALSE(write_staged(folder, "clip-1-abcdef01.png", "other"));  // exists
  EXPECT_EQ(read(*path), "data");

  // With a link at the staged name, opening it for writing in the ordinary way would change the
  // target outside the folder. The call must fail and leave "keep" in place.
  TempDir victim;
  std::ofstream(victim.path / "target") << "keep";
  fs::create_symlink(victim.path / "target", folder / "clip-2-00000000.png");
  EXPECT_FALSE(write_staged(folder, "clip-2-00000000.png", "evil"));
  EXPECT_EQ(read(victim.path / "target"), "keep");
  // The name has to stay a plain file name: a parent step would put the file beside the staging
  // folder.
  EXPECT_FALSE(write_staged(folder, "../escape.png", "x"));
}

TEST(Media, APartialFileIsDeletedAfterAWriteError) {
  TempDir run;
  const auto folder = staging_folder(run.path).value();
  // A file-size limit makes the write fail part-way with EFBIG.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process, so it is ignored before the limit drops; only then does
  // the write return an error that the code can handle.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered. The hard limit keeps its old value, so the process may raise
  // the soft one again without privileges.
  struct rlimit small = old;
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // 4096 bytes against a limit of 1024: the file is created and can take the first part before a
  // write fails.
  const auto r = write_staged(folder, "clip-3-00000000.png", std::string(4096, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old);
  // The limit and the signal handling belong to the whole process, so both are restored before the
  // checks, or later tests would run under them.
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(r);
  EXPECT_FALSE(fs::exists(folder / "clip-3-00000000.png"));
}

TEST(Media, PruneDeletesOnlyOldStagedFiles) {
  TempDir run;
  const auto folder = staging_folder(run.path).value();
  const auto now = Clock::now();
  struct Case {
    std::string name;
    std::chrono::hours age;
    bool kept;
  };
  // Age alone is not enough, the name must match too: eight days removes the clip-, shot- and
  // ten-digit names, while notes.txt and the three-digit name stay even at thirty days. A time in
  // the future counts as not expired.
  const Case cases[] = {
      {"clip-1-aaaaaaaa.png", std::chrono::hours(24 * 8), false},
      {"shot-1-aaaaaaaa-x.png", std::chrono::hours(24 * 8), false},
      {"1734000000-old.png", std::chrono::hours(24 * 8), false},
      {"clip-2-bbbbbbbb.png", std::chrono::hours(24 * 6), true},
      {"notes.txt", std::chrono::hours(24 * 30), true},
      {"123-short.png", std::chrono::hours(24 * 30), true},
      {"clip-future.png", -std::chrono::hours(24 * 30), true},
  };
  for (const auto& c : cases) {
    std::ofstream(folder / c.name) << "x";
    const auto t = Clock::to_time_t(now - c.age);
    struct timeval tv[2] = {{t, 0}, {t, 0}};
    // The stream above is a temporary that closes at the end of its statement, so no later write
    // can replace the time set here.
    ASSERT_EQ(::utimes((folder / c.name).c_str(), tv), 0);
  }
  prune_expired_in(folder, now);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(folder / c.name), c.kept) << c.name;
  prune_expired_in(run.path / "missing", now);  // errors are ignored
}

TEST(Media, FlattenOnWhite) {
  // Three black or red pixels with alpha 255, 0 and 128. The opaque one is unchanged, the clear
  // one turns white, and the last gets 255 * (255 - 128) / 255 = 127 in each channel.
  Picture p{3, 1, {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 128}};
  EXPECT_EQ(flatten_on_white(p),
            (std::vector<std::uint8_t>{255, 0, 0, 255, 255, 255, 127, 127, 127}));
}

// Pixel work of the desktop's image library, recorded (the library itself
// lives behind the UI layer).
struct RecordingCodec : ImageCodec {
  // Returned by decode whatever bytes it is given; left unset, it stands for an image that cannot
  // be decoded.
  std::optional<Picture> decoded;
  // The encoders return strings of exactly these lengths, so a test can reach a size limit without
  // real pixels.
  std::size_t png_size = 100, jpeg_size = 100;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> resizes;
  std::vector<std::vector<std::uint8_t>> jpeg_inputs;
  std::optional<Picture> decode(std::string_view, std::optional<ImageFormat>) override {
    return decoded;
  }
  Picture resize(const Picture&, std::uint32_t w, std::uint32_t h) override {
    resizes.emplace_back(w, h);
    // Only the dimensions and the buffer length are real; the pixels are all transparent black.
    return Picture{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4, 0)};
  }
  std::optional<std::string> encode_png(const Picture&) override {
    return std::string(png_size, 'p');
  }
  std::optional<std::string> encode_jpeg(std::uint32_t, std::uint32_t,
                                         const std::vector<std::uint8_t>& rgb, int) override {
    jpeg_inputs.push_back(rgb);
    return std::string(jpeg_size, 'j');
  }
};

TEST(Media, ClipboardImagesByCase) {
  TempDir run;
  const auto now = Clock::now();

  // A 1200 x 800 PNG of 2 MB is staged byte for byte, without pixel work.
  const ClipboardImage small{ImageFormat::Png, png(1200, 800, 2'000'000)};
  // The null codec is part of the check: this image is within the limits, so staging has to
  // succeed without one.
  const auto staged = stage_clipboard_image(small, nullptr, run.path, now);
  ASSERT_TRUE(staged) << staged.error();
  EXPECT_EQ(staged->parent_path(), run.path / "tarv-vezu-drops");
  EXPECT_TRUE(staged->filename().string().starts_with("clip-"));
  EXPECT_EQ(staged->extension(), ".png");
  EXPECT_EQ(read(*staged), small.bytes);
  EXPECT_EQ(mode_of(*staged), 0600u);

  EXPECT_EQ(stage_clipboard_image({ImageFormat::Png, ""}, nullptr, run.path, now).error(),
            "剪贴板里的图片为空。");
  EXPECT_EQ(stage_clipboard_image({ImageFormat::Png, std::string(kMaxInputBytes + 1, 'x')}, nullptr,
                                  run.path, now)
                .error(),
            "剪贴板里的图片太大，无法处理。");
  // A TIFF needs decoding, and without a codec that ends in the message for an unknown format.
  EXPECT_EQ(stage_clipboard_image({ImageFormat::Tiff, "II*\0"}, nullptr, run.path, now).error(),
            "无法识别剪贴板里的图片格式，请另存为 PNG/JPG 后拖入。");
  // Without a runtime folder nothing is written anywhere else.
  EXPECT_EQ(stage_clipboard_image(small, nullptr, std::nullopt, now).error(),
            "无法保存剪贴板图片到临时目录，请检查磁盘空间。");

  // A 4000 x 3000 PNG: resized to 2000 x 1500 and encoded as PNG.
  RecordingCodec codec;
  // The pixels can stay empty, because this codec's resize and PNG encoder never read them. The
  // longer side, 4000, is halved to 2000, and 3000 follows to 1500.
  codec.decoded = Picture{4000, 3000, {}};
  const auto big =
      stage_clipboard_image({ImageFormat::Png, png(4000, 3000)}, &codec, run.path, now);
  ASSERT_TRUE(big) << big.error();
  EXPECT_EQ(big->extension(), ".png");
  EXPECT_EQ(codec.resizes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2000, 1500}}));

  // When that PNG is too large, JPEG (on white) takes its place.
  RecordingCodec heavy;
  heavy.decoded = Picture{2, 1, {0, 0, 0, 0, 10, 20, 30, 255}};
  // One byte over the limit is enough to reject the PNG and move on to JPEG.
  heavy.png_size = kMaxStagedBytes + 1;
  const auto jpg = stage_clipboard_image({ImageFormat::Bmp, "BM"}, &heavy, run.path, now);
  ASSERT_TRUE(jpg) << jpg.error();
  EXPECT_EQ(jpg->extension(), ".jpg");
  ASSERT_EQ(heavy.jpeg_inputs.size(), 1u);
  // JPEG has no alpha, so the encoder receives three bytes a pixel: the clear pixel as white, the
  // opaque one unchanged.
  EXPECT_EQ(heavy.jpeg_inputs[0], (std::vector<std::uint8_t>{255, 255, 255, 10, 20, 30}));

  // A JPEG that stays above 10 MB after shrinking is refused.
  RecordingCodec hopeless;
  hopeless.decoded = Picture{1000, 1000, {}};
  hopeless.jpeg_size = kMaxJpegBytes + 1;
  EXPECT_EQ(stage_clipboard_image({ImageFormat::Tiff, "II*"}, &hopeless, run.path, now).error(),
            "图片压缩后仍超过 10 MB 上限，无法粘贴。");
  // The encoder's output never gets smaller here, so every attempt is used up: the retries stop
  // after five encodings.
  EXPECT_EQ(hopeless.jpeg_inputs.size(), 5u);
}

}  // namespace
}  // namespace tarv::app::terminal::media
