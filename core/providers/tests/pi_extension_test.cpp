// The Pi extension handed to every Pi launch: installed with the other
// resources, and reporting exactly the events the Pi mapping reads, under
// the revision the manifest names for Pi.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <set>

#include "tarv/providers/catalog.hpp"
#include "tarv/providers/integration_installation.hpp"
#include "temp_dir.hpp"

namespace tarv::providers {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const fs::path resource_dir = fs::path(TARV_TEST_DATA_DIR) / ".." / "resources";
const fs::path extension = resource_dir / "AgentPlugins" / "pi" / "tarv-pi-extension.ts";

const json::Value& pi_entry() { return *manifest().find("providers")->find("pi"); }

TEST(PiExtension, EmitsTheMappedEventsUnderTheManifestRevision) {
  const std::string source = testing::read_text(extension);
  ASSERT_FALSE(source.empty());
  std::set<std::string> emitted;
  const std::regex call(R"re(emit\("([A-Za-z]+)")re");
  for (auto it = std::sregex_iterator(source.begin(), source.end(), call);
       it != std::sregex_iterator(); ++it)
    emitted.insert((*it)[1]);
  std::set<std::string> mapped;
  for (const auto& e : pi_entry().find("hook_events")->as_array()) mapped.insert(e.as_string());
  EXPECT_EQ(emitted, mapped);

  std::smatch revision;
  ASSERT_TRUE(
      std::regex_search(source, revision, std::regex(R"re(INTEGRATION_REVISION = "([^"]+)")re")));
  EXPECT_EQ(revision[1], pi_entry().find("revision")->as_string());
  EXPECT_NE(source.find(R"("--provider", "pi")"), std::string::npos);
}

TEST(PiExtension, InstalledWithTheResources) {
  TempDir dir;
  const auto exe = dir.path() / "app" / "tarv-core";
  testing::write_text(exe,
                      "\x7f"
                      "ELF");
  ::chmod(exe.c_str(), 0755);
  const auto data = dir.path() / "data";
  fs::create_directories(data);
  auto out = prepare_assets(data, fs::canonical(exe), resource_dir);
  ASSERT_TRUE(out) << out.error();
  const auto installed = *out / "pi" / "tarv-pi-extension.ts";
  EXPECT_EQ(installed, data / "integration-resources" / "pi" / "tarv-pi-extension.ts");
  EXPECT_EQ(testing::read_text(installed), testing::read_text(extension));
}

}  // namespace
}  // namespace tarv::providers
