/*
 * Tests the care taken over version folders in the update cache: accept proves a staged app before
 * use, forget_others clears out the versions no longer wanted, and run_pipeline turns down a feed
 * that is not https before anything is stored. The helper staged builds such a folder by hand. The
 * accept test then alters that folder step by step and checks which code comes back.
 */
#include <gtest/gtest.h>

#include "scratch.hpp"
#include "tarv/platform/private_files.hpp"
#include "tarv/update/pipeline.hpp"
#include "tarv/update/tree_digest.hpp"

namespace tarv::updates {
namespace {

namespace fs = std::filesystem;
using update::testing::make_release;
using update::testing::put;
using update::testing::TempDir;

// A version folder as the pipeline leaves it: the release, its digest and
// the marker.
fs::path staged(const fs::path& root, std::string_view version, std::string_view inner_version) {
  const fs::path dir = root / version;
  // The version named by the folder and the one in release.json are set separately, so they can be
  // made to differ.
  make_release(staged_app(dir), inner_version, "linux-x86_64");
  // The digest is kept beside the app folder and not inside it, so it does not count itself. It is
  // taken now, and any later change to the app stops matching it.
  put(dir / "tree.sha256", *update::tree_digest(staged_app(dir)));
  put(dir / "ready", version);
  return dir;
}

TEST(Accept, TakesOnlyTheUnchangedReleaseOfTheRightVersionAndPlatform) {
  TempDir t;
  const fs::path dir = staged(t.path(), "0.2.0", "0.2.0");
  EXPECT_TRUE(accept(staged_app(dir), "0.2.0", "linux-x86_64"));

  // Runs accept again on each call, so the answer reflects the folder as it is on disk at that
  // moment.
  auto code = [&](std::string_view version, std::string_view platform) {
    auto r = accept(staged_app(dir), version, platform);
    return r ? std::string("ok") : update::code_of(r.error());
  };
  EXPECT_EQ(code("0.2.1", "linux-x86_64"), "update_version_mismatch");
  EXPECT_EQ(code("0.2.0", "linux-aarch64"), "update_team_mismatch");

  put(staged_app(dir) / "bin" / "extra", "planted");
  EXPECT_EQ(code("0.2.0", "linux-x86_64"), "update_team_mismatch");
  // Taking the extra file away brings the old digest back, so a refusal leaves no trace.
  fs::remove(staged_app(dir) / "bin" / "extra");
  EXPECT_EQ(code("0.2.0", "linux-x86_64"), "ok");

  // A lost file is a changed tree, while the loss of the whole app folder, just below, has a code
  // of its own.
  fs::remove(staged_app(dir) / "bin" / "tarv");
  EXPECT_EQ(code("0.2.0", "linux-x86_64"), "update_team_mismatch");
  fs::remove_all(staged_app(dir));
  EXPECT_EQ(code("0.2.0", "linux-x86_64"), "update_app_missing");
}

TEST(ForgetOthers, RemovesOnlyVersionFoldersButTheKeptOne) {
  TempDir t;
  staged(t.path(), "0.2.0", "0.2.0");
  staged(t.path(), "0.3.0", "0.3.0");
  fs::create_directories(t.path() / "previous");
  // Two conditions must hold for removal: "1.2" is a folder without a full version name, and
  // "9.9.9" has such a name but is a file, so both stay.
  fs::create_directories(t.path() / "1.2");
  put(t.path() / "latest.json", "{}");
  put(t.path() / "9.9.9", "a file, not a folder");
  forget_others(t.path(), std::string("0.3.0"));
  EXPECT_FALSE(fs::exists(t.path() / "0.2.0"));
  EXPECT_TRUE(fs::exists(t.path() / "0.3.0"));
  EXPECT_TRUE(fs::exists(t.path() / "previous"));
  EXPECT_TRUE(fs::exists(t.path() / "1.2"));
  EXPECT_TRUE(fs::exists(t.path() / "latest.json"));
  EXPECT_TRUE(fs::exists(t.path() / "9.9.9"));
  // With no version to keep, the last version folder goes too.
  forget_others(t.path(), std::nullopt);
  EXPECT_FALSE(fs::exists(t.path() / "0.3.0"));
  // A cache folder that does not exist yet must not be an error.
  forget_others(t.path() / "missing", std::nullopt);
}

TEST(Pipeline, AFeedOutsideHttpsIsNeverFetched) {
  TempDir t;
  PipelineInputs in;
  in.platform = "linux-x86_64";
  in.cache_dir = t.path() / "cache";
  in.feed = {"http://127.0.0.1:1/latest.json", "k", std::nullopt};
  in.current_version = "0.1.0";
  auto r = run_pipeline(in);
  ASSERT_FALSE(r);
  // The key "k" is not a usable one either, yet the code is about fetching, so the address is
  // judged first.
  EXPECT_EQ(update::code_of(r.error()), "update_fetch_failed");
  EXPECT_FALSE(fs::exists(in.cache_dir / "latest.json"));
}

}  // namespace
}  // namespace tarv::updates
