/*
 * Pins down the exact curl command line that curl_arguments builds, then the errors fetch returns
 * for a refused address and for a failed connection. Both fetches aim at port 1 on the loopback,
 * so no server has to run. The errors are then passed on to failure, which ties curl's message
 * format to the sentences shown in the window.
 */
#include "tarv/update/fetch.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "scratch.hpp"
#include "tarv/update/failure.hpp"

namespace tarv::platform::updates {
namespace {

TEST(Fetch, CurlIsToldHttpsOnlyAndNeverReadsTheUsersConfiguration) {
  const auto args = curl_arguments("https://h/x", "/d/out", {"/ca.pem", 42});
  // The whole list is compared, so order counts: curl honours -q only as the first argument.
  const std::vector<std::string> want = {
      "-q",     "--fail",        "--silent", "--show-error",      "--location", "--proto",
      "=https", "--proto-redir", "=https",   "--connect-timeout", "15",         "--max-time",
      "900",    "--cacert",      "/ca.pem",  "--max-filesize",    "42",         "--output",
      "/d/out", "https://h/x"};
  EXPECT_EQ(args, want);
  // With no CA file and no size limit given, both options are left out rather than passed with an
  // empty path or a zero.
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

  // Each reads as its own trouble in the window.
  EXPECT_EQ(tarv::updates::failure(plain.error()), "更新地址不是安全的 https 地址，已拒绝连接。");
  EXPECT_EQ(tarv::updates::failure(refused.error()),
            "暂时无法连接更新服务，请检查网络或稍后重试。");
}

}  // namespace
}  // namespace tarv::platform::updates
