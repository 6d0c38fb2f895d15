#include "tarv/phone/pending_navigation_file.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <functional>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tarv::phone {
namespace {

using protocol::Navigation;
using protocol::NavigationTarget;

namespace fs = std::filesystem;

class PendingNavigationFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "pending-navigation-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  void put(std::string_view text) const {
    std::ofstream(dir_ / kPendingNavigationFileName, std::ios::binary) << text;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir_;
};

const Navigation kNavigation{"0f8e5d9c-6f57-4c43-9a55-3b7a2f0e6c11",
                             NavigationTarget{"H", "S", "L", 7}};

TEST_F(PendingNavigationFileTest, NoFileIsNoNavigation) {
  auto loaded = PendingNavigationFile(dir_).load();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, std::nullopt);
}

TEST_F(PendingNavigationFileTest, StoredCompactAndPrivateThenLoaded) {
  const PendingNavigationFile file(dir_);
  ASSERT_TRUE(file.store(kNavigation));
  std::ifstream in(file.path());
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(text, R"({"nonce":"0f8e5d9c-6f57-4c43-9a55-3b7a2f0e6c11","target":)"
                  R"({"host_id":"H","session_id":"S","launch_id":"L","turn_sequence":7}})");
  struct stat st {};
  ASSERT_EQ(::stat(file.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600U);
  // Only the file itself remains: the temporary sibling was renamed.
  EXPECT_EQ(names(), std::vector<std::string>{"pending-navigation.json"});
  auto loaded = file.load();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, kNavigation);
}

TEST_F(PendingNavigationFileTest, StoreReplacesTheEarlierNavigation) {
  const PendingNavigationFile file(dir_);
  ASSERT_TRUE(file.store(Navigation{"first", NavigationTarget{"H", "S", "L", 1}}));
  ASSERT_TRUE(file.store(kNavigation));
  EXPECT_EQ(*file.load(), kNavigation);
}

TEST_F(PendingNavigationFileTest, ReadsPositionalTargetFromBytes) {
  put(R"( {"nonce":"n","target":["H","S","L",2]} )");
  auto loaded = PendingNavigationFile(dir_).load();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, (Navigation{"n", NavigationTarget{"H", "S", "L", 2}}));
}

// A file that does not read is moved aside, so that it fails one start and
// not every later one.
TEST_F(PendingNavigationFileTest, UnreadableFileIsMovedAside) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"nonce":"a","nonce":"b","target":["H","S","L",2]})",
       "duplicate field `nonce` at line 1 column"},
      {R"({"nonce":"a","target":["H","S","L",2]} x)", "trailing characters at line 1 column"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"nonce":"a\u0007"})", "missing field `target`"},
      {"{\"nonce\":\"a\",\"target\":{\"host_id\":\"\x1b[2J\"}}", "control character"},
  };
  const PendingNavigationFile file(dir_);
  for (const auto& [text, expected] : cases) {
    put(text);
    auto loaded = file.load();
    ASSERT_FALSE(loaded) << text;
    EXPECT_NE(loaded.error().find(expected), std::string::npos) << loaded.error();
    EXPECT_EQ(loaded.error().find('\x1b'), std::string::npos) << loaded.error();
    const auto kept = names();
    ASSERT_EQ(kept.size(), 1u) << text;
    EXPECT_TRUE(kept[0].starts_with("pending-navigation.json.") && kept[0].ends_with(".damaged"))
        << kept[0];
    auto again = file.load();
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, std::nullopt);
    fs::remove(dir_ / kept[0]);
  }
}

TEST_F(PendingNavigationFileTest, AnythingButASmallRegularFileIsRefusedAtOnceAndMovedAside) {
  const PendingNavigationFile file(dir_);
  const std::pair<std::function<void()>, const char*> cases[] = {
      {[&] { ::mkfifo(file.path().c_str(), 0600); }, "not_a_regular_file: a FIFO"},
      {[&] { fs::create_directory(file.path()); }, "not_a_regular_file: a directory"},
      {[&] {
         put("{}");
         fs::rename(file.path(), dir_ / "elsewhere");
         fs::create_symlink(dir_ / "elsewhere", file.path());
       },
       "not_a_regular_file: a symbolic link"},
      {[&] { put(std::string(64 * 1024 + 1, ' ')); }, "file_too_large"},
  };
  for (const auto& [make, reason] : cases) {
    make();
    auto loaded = file.load();
    ASSERT_FALSE(loaded) << reason;
    EXPECT_NE(loaded.error().find(reason), std::string::npos) << loaded.error();
    EXPECT_FALSE(fs::exists(fs::symlink_status(file.path()))) << reason;
    auto again = file.load();
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, std::nullopt);
    for (const auto& name : names())
      if (name.ends_with(".damaged")) fs::remove_all(dir_ / name);
  }
  // A link is moved, never what it points to.
  EXPECT_TRUE(fs::exists(dir_ / "elsewhere"));
}

TEST_F(PendingNavigationFileTest, RemoveIsIdempotent) {
  const PendingNavigationFile file(dir_);
  ASSERT_TRUE(file.store(kNavigation));
  EXPECT_TRUE(file.remove());
  EXPECT_TRUE(file.remove());
  EXPECT_EQ(*file.load(), std::nullopt);
}

TEST_F(PendingNavigationFileTest, NonceThatCouldNameAnotherPathIsRefused) {
  const PendingNavigationFile file(dir_);
  for (const std::string& nonce :
       std::vector<std::string>{"../x", "a/b", "", "n\n", std::string(65, 'a')}) {
    auto stored = file.store(Navigation{nonce, NavigationTarget{"H", "S", "L", 1}});
    ASSERT_FALSE(stored) << nonce;
    EXPECT_TRUE(stored.error().starts_with("invalid navigation nonce")) << stored.error();
  }
  EXPECT_TRUE(names().empty());
}

TEST_F(PendingNavigationFileTest, StoreIntoMissingFolderFails) {
  const PendingNavigationFile file(dir_ / "absent");
  auto stored = file.store(kNavigation);
  ASSERT_FALSE(stored);
  EXPECT_NE(stored.error().find("cannot create"), std::string::npos) << stored.error();
}

}  // namespace
}  // namespace tarv::phone
