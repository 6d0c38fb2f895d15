#include "tarv/platform/settings_file.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "tarv/platform/unique_fd.hpp"

namespace tarv::platform {
namespace {

namespace fs = std::filesystem;

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarv-settings-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    fs::create_directory(dir / "data");
    fs::create_directory(dir / "elsewhere");
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

void write_file(const fs::path& p, const std::string& bytes) { std::ofstream(p) << bytes; }

struct Case {
  const char* name;
  std::function<void(const fs::path& file, const fs::path& elsewhere)> make;
  // The bytes read, or the refusal's message.
  std::optional<std::string> bytes;
  std::string refusal;
};

TEST_F(SettingsFile, ReadsRegularFilesAndRefusesEverythingElseAtOnce) {
  const Case cases[] = {
      {"missing", [](auto&, auto&) {}, std::nullopt, ""},
      {"regular", [](auto& f, auto&) { write_file(f, "{\"a\":1}"); }, "{\"a\":1}", ""},
      {"empty", [](auto& f, auto&) { write_file(f, ""); }, "", ""},
      {"at the cap", [](auto& f, auto&) { write_file(f, std::string(64, 'x')); },
       std::string(64, 'x'), ""},
      {"world-writable",
       [](auto& f, auto&) {
         write_file(f, "{}");
         ::chmod(f.c_str(), 0666);
       },
       "{}", ""},
      {"over the cap", [](auto& f, auto&) { write_file(f, std::string(65, 'x')); }, std::nullopt,
       "file_too_large: 65 bytes, at most 64"},
      {"folder", [](auto& f, auto&) { fs::create_directory(f); }, std::nullopt,
       "not_a_regular_file: a directory"},
      {"fifo", [](auto& f, auto&) { ::mkfifo(f.c_str(), 0600); }, std::nullopt,
       "not_a_regular_file: a FIFO"},
      {"link to a file elsewhere",
       [](auto& f, auto& elsewhere) {
         write_file(elsewhere / "target", "{}");
         fs::create_symlink(elsewhere / "target", f);
       },
       std::nullopt, "not_a_regular_file: a symbolic link"},
      {"dangling link", [](auto& f, auto& e) { fs::create_symlink(e / "none", f); }, std::nullopt,
       "not_a_regular_file: a symbolic link"},
      {"socket",
       [](auto& f, auto&) {
         UniqueFd s(::socket(AF_UNIX, SOCK_STREAM, 0));
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         std::strncpy(addr.sun_path, f.c_str(), sizeof addr.sun_path - 1);
         ::bind(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
       },
       std::nullopt, "not_a_regular_file: a socket"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "data" / "settings.json";
    fs::remove_all(file);
    c.make(file, dir / "elsewhere");
    const auto started = std::chrono::steady_clock::now();
    auto read = read_settings_file(file, 64);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    if (!c.refusal.empty()) {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().chain(), c.refusal);
      continue;
    }
    ASSERT_TRUE(read) << read.error().chain();
    EXPECT_EQ(*read, c.bytes);
  }
}

TEST_F(SettingsFile, SetAsideMovesTheEntryItselfAndNeverReplacesAnOlderCopy) {
  const fs::path file = dir / "data" / "desktop-view.json";
  const auto now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 18} + std::chrono::hours{4};

  write_file(file, "first");
  auto first = set_aside_damaged(file, now);
  ASSERT_TRUE(first) << first.error().chain();
  EXPECT_EQ(first->filename(), "desktop-view.json.20261218T040000Z.damaged");

  write_file(file, "second");
  auto second = set_aside_damaged(file, now);
  ASSERT_TRUE(second) << second.error().chain();
  EXPECT_EQ(second->filename(), "desktop-view.json.20261218T040000Z-1.damaged");
  EXPECT_FALSE(fs::exists(file));

  std::ifstream a(*first), b(*second);
  std::string sa, sb;
  a >> sa;
  b >> sb;
  EXPECT_EQ(sa, "first");
  EXPECT_EQ(sb, "second");

  // A link is moved as a link: its target stays where and what it was.
  write_file(dir / "elsewhere" / "target", "theirs");
  fs::create_symlink(dir / "elsewhere" / "target", file);
  auto link = set_aside_damaged(file, now + std::chrono::seconds(1));
  ASSERT_TRUE(link);
  EXPECT_TRUE(fs::is_symlink(*link));
  EXPECT_TRUE(fs::is_regular_file(dir / "elsewhere" / "target"));

  EXPECT_FALSE(set_aside_damaged(dir / "data" / "none.json", now));
}

}  // namespace
}  // namespace tarv::platform
