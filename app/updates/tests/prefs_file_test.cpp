// "updates.json" read at the window's start: a usable file gives its
// preferences; anything else is kept beside it as a time-stamped
// ".damaged" copy, the updater starts on the defaults, and the window's
// notice names it.
#include "updates/prefs_file.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "shell/tests/temp_dir.hpp"
#include "tarv/update/updater.hpp"

namespace tarv::updates {
namespace {

namespace fs = std::filesystem;

using app::testing::file_bytes;

TEST(PrefsFile, AFileThatCannotBeUsedIsKeptAsideWithATimeStampAndSaid) {
  const std::string valid = R"({"auto":false,"pending":{"version":"1.2.0","notes":["a"]}})";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;  // nothing planted when empty
    std::optional<Prefs> read;                   // none: the defaults and a copy kept
    std::string said;                            // the reason in the window's notice
    std::string copy;                            // the kept copy's bytes
  };
  const auto write = [](std::string bytes) {
    return [bytes](const fs::path& p) { std::ofstream(p, std::ios::binary) << bytes; };
  };
  const std::vector<Case> cases = {
      {"missing", {}, Prefs{}, "", ""},
      {"valid", write(valid), Prefs{false, Pending{"1.2.0", {"a"}}}, "", ""},
      {"malformed", write(R"({"auto": )"), std::nullopt, "内容已损坏", R"({"auto": )"},
      {"wrong types", write(R"({"auto":"yes"})"), std::nullopt, "内容已损坏", R"({"auto":"yes"})"},
      {"oversized", write(std::string(kPrefsMaxBytes + 1, ' ')), std::nullopt, "文件过大",
       std::string(kPrefsMaxBytes + 1, ' ')},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, std::nullopt, "是一个文件夹",
       ""},
      {"a FIFO", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }, std::nullopt, "是一个管道",
       ""},
  };
  const auto now = std::chrono::system_clock::from_time_t(1'800'000'000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app::testing::TempDir dir;
    const fs::path file = dir.path() / kPrefsFileName;
    if (c.plant) c.plant(file);
    const PrefsFile got = read_prefs_file(dir.path(), now);
    if (c.read) {
      EXPECT_EQ(got.prefs, *c.read);
      EXPECT_FALSE(got.set_aside);
      continue;
    }
    EXPECT_EQ(got.prefs, Prefs{});
    ASSERT_TRUE(got.set_aside);
    ASSERT_TRUE(got.set_aside->kept_as);
    const std::string& kept = *got.set_aside->kept_as;
    // The time it was set aside, in UTC.
    EXPECT_EQ(kept, "updates.json.20270115T080000Z.damaged");
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    if (!c.copy.empty()) {
      EXPECT_EQ(file_bytes(dir.path() / kept), c.copy);
    }
    const settings_file::SetAside items[] = {*got.set_aside};
    EXPECT_NE(settings_file::notice_text(items).find("updates.json（" + c.said + "，原文件保存为 " +
                                                     kept + "）"),
              std::string::npos)
        << settings_file::notice_text(items);
  }
}

// The updater takes the preferences read at start instead of reading the
// file again.
TEST(PrefsFile, TheUpdaterStartsFromThePreferencesGiven) {
  app::testing::TempDir dir;
  std::ofstream(dir.path() / kPrefsFileName) << R"({"auto":true})";
  auto u = Updater::start(
      {dir.path(), dir.path() / "cache", "0.0.1", std::nullopt, Clock::now(), Prefs{false, {}}});
  EXPECT_FALSE(u.state().automatic);
}

}  // namespace
}  // namespace tarv::updates
