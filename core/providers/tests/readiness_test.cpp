#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tarv/json/parse.hpp"
#include "tarv/providers/readiness.hpp"
#include "tarv/providers/store_bridge.hpp"
#include "temp_dir.hpp"

namespace tarv::providers {
namespace {

using testing::TempDir;

TEST(Readiness, PrivacyProbeWords) {
  TempDir dir;
  EXPECT_EQ(inspect_permissions(std::nullopt).cwd_access, std::nullopt);
  EXPECT_EQ(inspect_permissions(std::string("  ")).cwd_access, std::nullopt);
  EXPECT_EQ(inspect_permissions(dir.path().string()).cwd_access, "granted");
  EXPECT_EQ(inspect_permissions((dir.path() / "nope").string()).cwd_access, "missing");
  EXPECT_EQ(inspect_permissions(dir.path().string()).full_disk_access, "unknown");
  if (::geteuid() != 0) {
    std::filesystem::create_directories(dir.path() / "closed");
    ::chmod((dir.path() / "closed").c_str(), 0);
    EXPECT_EQ(inspect_permissions((dir.path() / "closed").string()).cwd_access, "denied");
  }
}

TEST(Readiness, AnOutdatedDiagnosticIsRebuiltAndTheChecksStayAsTheyWere) {
  TempDir dir;
  testing::write_text(dir.path() / "bin/claude", "#!/bin/sh\necho 2.1.300\n");
  ::chmod((dir.path() / "bin/claude").c_str(), 0755);
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.path() / "bin").c_str(), 1);
  ::setenv("CLAUDE_CONFIG_DIR", (dir.path() / "claude-home").c_str(), 1);
  repository::Environment env;
  fill_store_environment(env);
  std::filesystem::create_directories(dir.path() / "data");
  auto opened = repository::Repository::open(dir.path() / "data", env);
  ASSERT_TRUE(opened);
  auto store = *opened;
  ASSERT_TRUE(store->record_integration_diagnostic(
      "claude-code", *json::parse(R"({"revision":"old","ready":true})")));
  AgentChecker checker;
  auto result = readiness_check_all(dir.path() / "data", *store, checker, false, nullptr);
  ::setenv("PATH", saved.c_str(), 1);
  ::unsetenv("CLAUDE_CONFIG_DIR");
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->checks[0].installed);
  auto doc = *store->integration_diagnostic("claude-code");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->find("revision")->as_string(), "2026-11-16.1");
  EXPECT_TRUE(doc->find("cli_installed")->as_bool());
}

// A CLI path the user pinned on an agent's launcher is the program the
// check runs, and the check reports it with what is wrong with it.
TEST(Readiness, TheCheckReportsAndRunsThePinnedCliPath) {
  TempDir dir;
  testing::write_text(dir.path() / "pinned/claude", "#!/bin/sh\necho 2.1.301\n");
  ::chmod((dir.path() / "pinned/claude").c_str(), 0755);
  std::filesystem::create_directories(dir.path() / "empty");
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.path() / "empty").c_str(), 1);
  ::setenv("CLAUDE_CONFIG_DIR", (dir.path() / "claude-home").c_str(), 1);
  repository::Environment env;
  fill_store_environment(env);
  std::filesystem::create_directories(dir.path() / "data");
  auto opened = repository::Repository::open(dir.path() / "data", env);
  ASSERT_TRUE(opened);
  auto store = *opened;
  struct Case {
    std::string pinned;
    bool installed;
    bool problem;
  };
  const Case cases[] = {{(dir.path() / "pinned/claude").string(), true, false},
                        {(dir.path() / "pinned/gone").string(), false, true}};
  for (const auto& c : cases) {
    json::Object params;
    params.set("id", json::Value("claude-code"));
    params.set("cli_path", json::Value(c.pinned));
    params.set("caller_id", json::Value("test"));
    params.set("request_id", json::Value("pin-" + std::to_string(c.installed)));
    auto changed = store->change_launcher("launcher.cli_path", json::Value(std::move(params)));
    ASSERT_TRUE(changed) << changed.error().message();
    AgentChecker checker;
    auto result = readiness_check_all(dir.path() / "data", *store, checker, false, nullptr);
    ASSERT_TRUE(result) << result.error();
    const auto& claude = result->checks[0];
    ASSERT_EQ(claude.provider_id, "claude-code");
    EXPECT_EQ(claude.cli_path, std::optional<std::string>(c.pinned));
    EXPECT_EQ(claude.installed, c.installed) << c.pinned;
    EXPECT_EQ(claude.path_problem.has_value(), c.problem) << c.pinned;
    if (c.installed) {
      EXPECT_EQ(claude.version, std::optional<std::string>("2.1.301"));
    }
    // The other agents keep finding their programs on the search path.
    EXPECT_EQ(result->checks[1].cli_path, std::nullopt);
  }
  ::setenv("PATH", saved.c_str(), 1);
  ::unsetenv("CLAUDE_CONFIG_DIR");
}

}  // namespace
}  // namespace tarv::providers
