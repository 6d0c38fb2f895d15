#include "markdown/image_check.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/tests/temp_dir.hpp"

namespace tarv::markdown {
namespace {

const std::string kAssets = TARV_TEST_DATA_DIR "/assets/";

TEST(ImageCheck, HeaderSizes) {
  std::ifstream in(kAssets + "pic.png", std::ios::binary);
  std::string head(64, '\0');
  in.read(head.data(), 64);
  auto s = image_header_size(head);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->width, 120u);
  EXPECT_EQ(s->height, 60u);
  EXPECT_EQ(image_header_size(std::string("GIF89a\x10\x00\x20\x00", 10))->height, 32u);
  std::string jpeg("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC0\x00\x11\x08\x00\x30\x00\x40\x03", 18);
  auto j = image_header_size(jpeg);
  ASSERT_TRUE(j);
  EXPECT_EQ(j->width, 64u);
  EXPECT_EQ(j->height, 48u);
  EXPECT_FALSE(image_header_size("not an image at all"));
}

TEST(ImageCheck, LimitsBeforeDecoding) {
  ImageChecks checks;
  EXPECT_TRUE(checks.showable(kAssets + "pic.png"));
  EXPECT_FALSE(checks.showable(kAssets + "huge.png"));  // claims 20000 px
  EXPECT_TRUE(checks.showable(kAssets + "safe.svg"));
  EXPECT_FALSE(checks.showable(kAssets + "external.svg"));
  EXPECT_FALSE(checks.showable(kAssets + "missing.png"));
  EXPECT_FALSE(checks.showable(kAssets));  // a folder
  EXPECT_FALSE(checks.showable(kAssets + "pic.tiff"));
}

// A result holds while the file stays as it was checked: a picture added
// later, fixed or broken is seen at the next look, the same file keeps its
// checked bytes, and a missing file leaves nothing behind.
TEST(ImageCheck, ResultsFollowTheFile) {
  app::testing::TempDir dir;
  auto path = (dir.path() / "late.png").string();
  ImageChecks checks;
  EXPECT_FALSE(checks.showable(path));
  EXPECT_EQ(checks.kept(), 0u);
  std::filesystem::copy_file(kAssets + "pic.png", path,
                             std::filesystem::copy_options::overwrite_existing);
  const auto first = checks.checked(path);
  ASSERT_TRUE(first);
  EXPECT_EQ(checks.checked(path), first);
  EXPECT_EQ(checks.kept_bytes(), first->bytes->size());
  { std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a picture at all"; }
  EXPECT_FALSE(checks.showable(path));
  EXPECT_EQ(checks.kept_bytes(), 0u);
  std::filesystem::remove(path);
  EXPECT_FALSE(checks.showable(path));
  EXPECT_EQ(checks.kept(), 0u);
  std::filesystem::copy_file(kAssets + "pic.png", path);
  EXPECT_TRUE(checks.showable(path));
}

// However many pictures a document shows, the kept results stay bounded,
// the least recently asked going first.
TEST(ImageCheck, TheCacheIsBounded) {
  app::testing::TempDir dir;
  ImageChecks checks;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < kMaxCheckedImages + 10; ++i) {
    paths.push_back((dir.path() / ("p" + std::to_string(i) + ".png")).string());
    std::filesystem::copy_file(kAssets + "pic.png", paths.back());
    ASSERT_TRUE(checks.showable(paths.back()));
    EXPECT_TRUE(checks.showable(paths.front()));  // kept by being asked for
  }
  EXPECT_EQ(checks.kept(), kMaxCheckedImages);
  EXPECT_LE(checks.kept_bytes(), kMaxCheckedBytes);
  const auto front = checks.checked(paths.front());
  EXPECT_EQ(checks.checked(paths.front()), front);
}

// More pictures on screen than the results kept: every one a render asked
// for stays until the next render, so its landing's render finds them all
// and checks none again.
TEST(ImageCheck, PicturesOfTheCurrentRenderAreNotEvicted) {
  app::testing::TempDir dir;
  std::vector<ImageCheckWork> handed;
  auto checks = std::make_shared<ImageChecks>(
      [&](ImageCheckWork work) { handed.push_back(std::move(work)); });
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < kMaxCheckedImages + 10; ++i) {
    paths.push_back((dir.path() / ("p" + std::to_string(i) + ".png")).string());
    std::filesystem::copy_file(kAssets + "pic.png", paths.back());
  }
  const auto render = [&] {
    checks->begin_render();
    std::size_t ready = 0;
    for (const auto& path : paths)
      ready += checks->look(path, [] {}).state == ImageLook::State::Ready ? 1 : 0;
    return ready;
  };
  EXPECT_EQ(render(), 0u);
  ASSERT_EQ(handed.size(), paths.size());
  for (auto& work : handed) work()();
  EXPECT_EQ(render(), paths.size());
  EXPECT_EQ(handed.size(), paths.size());
  // A later render showing only some lets the others go.
  paths.resize(2);
  EXPECT_EQ(render(), 2u);
  std::ofstream(dir.path() / "p0.png", std::ios::app) << "x";
  checks->begin_render();
  (void)checks->look(paths[0], [] {});
  handed.back()()();
  EXPECT_LE(checks->kept(), kMaxCheckedImages);
}

TEST(ImageCheck, FileSizeLimit) {
  app::testing::TempDir dir;
  std::ifstream in(kAssets + "pic.png", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  for (auto [size, ok] : {std::pair{kMaxImageFileBytes, true}, {kMaxImageFileBytes + 1, false}}) {
    auto path = (dir.path() / ("p" + std::to_string(size) + ".png")).string();
    {
      std::ofstream out(path, std::ios::binary);
      out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    std::filesystem::resize_file(path, size);
    EXPECT_EQ(ImageChecks().showable(path), ok) << size;
  }
}

// With an offload the caller never reads the file: it learns the picture is
// being checked, the check runs elsewhere, and its result is kept (and the
// caller told) only when it comes back to the caller's thread.
TEST(ImageCheck, ChecksRunAwayFromTheCaller) {
  app::testing::TempDir dir;
  const auto path = (dir.path() / "slow.png").string();
  std::filesystem::copy_file(kAssets + "pic.png", path);
  std::vector<ImageCheckWork> handed;
  auto checks = std::make_shared<ImageChecks>(
      [&](ImageCheckWork work) { handed.push_back(std::move(work)); });
  int told = 0;
  EXPECT_EQ(checks->look(path, [&] { ++told; }).state, ImageLook::State::Checking);
  EXPECT_EQ(checks->look(path, [&] { ++told; }).state, ImageLook::State::Checking);
  EXPECT_EQ(checks->peek(path).state, ImageLook::State::Checking);
  ASSERT_EQ(handed.size(), 1u);  // asked twice, checked once
  EXPECT_EQ(checks->kept_bytes(), 0u);

  std::function<void()> back;
  std::thread([&] { back = handed[0](); }).join();
  EXPECT_EQ(told, 0);
  EXPECT_EQ(checks->peek(path).state, ImageLook::State::Checking);
  back();
  EXPECT_EQ(told, 1);
  const auto shown = checks->look(path, nullptr);
  ASSERT_EQ(shown.state, ImageLook::State::Ready);
  EXPECT_EQ(checks->kept_bytes(), shown.image->bytes->size());
  EXPECT_EQ(handed.size(), 1u);
}

// A check overtaken by a change of the file, or outliving the checks, is
// dropped; the file as it is now is checked again.
TEST(ImageCheck, ALateCheckOfAnOldFileIsDropped) {
  app::testing::TempDir dir;
  const auto path = (dir.path() / "changing.png").string();
  std::filesystem::copy_file(kAssets + "pic.png", path);
  std::vector<ImageCheckWork> handed;
  auto checks = std::make_shared<ImageChecks>(
      [&](ImageCheckWork work) { handed.push_back(std::move(work)); });
  ASSERT_EQ(checks->look(path, nullptr).state, ImageLook::State::Checking);
  { std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a picture at all"; }
  ASSERT_EQ(checks->look(path, nullptr).state, ImageLook::State::Checking);
  ASSERT_EQ(handed.size(), 2u);
  handed[1]()();
  EXPECT_EQ(checks->look(path, nullptr).state, ImageLook::State::Refused);
  handed[0]()();  // the old file's check comes back last: not kept
  EXPECT_EQ(checks->look(path, nullptr).state, ImageLook::State::Refused);

  std::filesystem::remove(path);
  std::filesystem::copy_file(kAssets + "pic.png", path);
  ASSERT_EQ(checks->look(path, nullptr).state, ImageLook::State::Checking);
  auto back = handed.back()();
  checks.reset();
  back();  // nothing left to land in
}

}  // namespace
}  // namespace tarv::markdown
