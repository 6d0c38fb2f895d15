#include "tarv/update/fetch.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "scratch.hpp"

namespace tarv::platform::updates {
namespace {

TEST(Fetch, CurlIsToldHttpsOnlyAndNeverReadsTheUsersConfiguration) {
  const auto args = curl_arguments("https://h/x", "/d/out", {"/ca.pem", 42});
  const std::vector<std::string> want = {
      "-q",     "--fail",        "--silent", "--show-error",      "--location", "--proto",
      "=https", "--proto-redir", "=https",   "--connect-timeout", "15",         "--max-time",
      "900",    "--cacert",      "/ca.pem",  "--max-filesize",    "42",         "--output",
      "/d/out", "https://h/x"};
  EXPECT_EQ(args, want);
  const auto plain = curl_arguments("https://h/x", "/d/out", {});
  EXPECT_EQ(std::count(plain.begin(), plain.end(), "--cacert"), 0);
  EXPECT_EQ(std::count(plain.begin(), plain.end(), "--max-filesize"), 0);
}

TEST(Fetch, FailuresCarryTheCodeAndCurlsOwnMessage) {
  update::testing::TempDir t;
  auto plain = fetch("http://127.0.0.1:1/latest.json", t.path() / "out");
  ASSERT_FALSE(plain);
  EXPECT_EQ(update::code_of(plain.error()), "update_fetch_failed");
  EXPECT_FALSE(std::filesystem::exists(t.path() / "out"));

  // Port 1 on the loopback refuses at once.
  auto refused = fetch("https://127.0.0.1:1/latest.json", t.path() / "out");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("update_fetch_failed: curl: (7) "))
      << refused.error().chain();
}

}  // namespace
}  // namespace tarv::platform::updates
