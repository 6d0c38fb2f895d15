/*
 * Tests unpack on crafted archives and tree_digest on a release folder. One good archive shows
 * that links within the tree work and that file modes are trimmed; the others try to write or link
 * outside the destination, or hold something that is neither file, folder nor link, and must fail.
 * The digest test changes one thing at a time and goes back to the first state in between, so each
 * difference has a single cause.
 */
#include "tarv/update/unpack.hpp"

#include <gtest/gtest.h>

#include "scratch.hpp"
#include "tarv/update/tree_digest.hpp"

namespace tarv::platform::updates {
namespace {

namespace fs = std::filesystem;
using update::testing::Entry;
using update::testing::TempDir;
using update::testing::write_archive;

TEST(Unpack, WritesFilesFoldersAndLinksThatStayInside) {
  TempDir t;
  const fs::path archive = t.path() / "a.tar.gz";
  // There are no entries for tarv/bin and tarv/lib, so unpack has to create them. A symlink target
  // counts from the link's own folder, which keeps "../lib" inside, while a hard link target
  // counts from the top of the archive.
  write_archive(archive, {{"tarv", Entry::Folder, "", 0755},
                          {"tarv/bin/tarv", Entry::File, "#!/bin/sh\n", 06777},
                          {"tarv/lib/libx.so.1", Entry::File, "lib", 0644},
                          {"tarv/lib/libx.so", Entry::Symlink, "libx.so.1"},
                          {"tarv/bin/lib", Entry::Symlink, "../lib"},
                          {"tarv/lib/copy", Entry::Hardlink, "tarv/lib/libx.so.1"}});
  const fs::path dest = t.path() / "out";
  auto r = unpack(archive, dest);
  ASSERT_TRUE(r) << r.error().chain();
  EXPECT_EQ(update::testing::slurp(dest / "tarv/bin/tarv"), "#!/bin/sh\n");
  EXPECT_EQ(fs::read_symlink(dest / "tarv/lib/libx.so"), "libx.so.1");
  // This reads through two links at once: bin/lib leads to lib, and copy shares its content with
  // libx.so.1.
  EXPECT_EQ(update::testing::slurp(dest / "tarv/bin/lib/copy"), "lib");
  // Set-id bits and group or other write never survive.
  const auto perms = fs::status(dest / "tarv/bin/tarv").permissions();
  EXPECT_EQ(perms & (fs::perms::set_uid | fs::perms::set_gid | fs::perms::others_write |
                     fs::perms::group_write),
            fs::perms::none);
  // Trimming must not go too far, or the unpacked program could not be started.
  EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
}

TEST(Unpack, RefusesEntriesThatCouldLeaveTheFolder) {
  struct Case {
    std::string name;
    std::vector<Entry> entries;
  };
  // In "link climbing after a name", counting names alone puts d/d/../../.. at the destination
  // itself. But d leads back to tarv, so following the path really ends two folders above the
  // destination. Links have to be resolved, not just counted.
  const std::vector<Case> cases = {
      {"absolute name", {{"/tmp/tarv-escape", Entry::File, "x"}}},
      {"dot dot", {{"tarv/../../escape", Entry::File, "x"}}},
      {"dot dot at the start", {{"../escape", Entry::File, "x"}}},
      {"absolute link", {{"tarv/l", Entry::Symlink, "/etc"}}},
      {"link climbing out", {{"tarv/l", Entry::Symlink, "../../x"}}},
      {"link climbing after a name",
       {{"tarv/d", Entry::Symlink, "."}, {"tarv/l", Entry::Symlink, "d/d/../../.."}}},
      {"hard link out", {{"tarv/h", Entry::Hardlink, "../../etc/passwd"}}},
      {"hard link absolute", {{"tarv/h", Entry::Hardlink, "/etc/passwd"}}},
      {"fifo", {{"tarv/p", Entry::Fifo, ""}}},
  };
  for (const auto& c : cases) {
    // Each case gets a new folder, so a file that escaped in one cannot be blamed on the next.
    TempDir t;
    const fs::path archive = t.path() / "a.tar.gz";
    write_archive(archive, c.entries);
    // The destination lies two folders deep, so a name that climbs out by one or two still lands
    // inside t, where the checks below look and the clean-up reaches.
    auto r = unpack(archive, t.path() / "deep" / "out");
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message, "update_unpack_failed") << c.name;
    EXPECT_FALSE(fs::exists(t.path() / "escape")) << c.name;
    EXPECT_FALSE(fs::exists(t.path() / "deep" / "escape")) << c.name;
  }
}

TEST(Unpack, RefusesWhatIsNoArchive) {
  TempDir t;
  // The file name promises a gzip tar, so the refusal has to come from the content.
  update::testing::put(t.path() / "a.tar.gz", "not an archive at all");
  auto r = unpack(t.path() / "a.tar.gz", t.path() / "out");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "update_unpack_failed");
}

TEST(TreeDigest, ChangesWithAnyContentNameKindOrExecuteBit) {
  TempDir t;
  const fs::path a = t.path() / "a";
  update::testing::make_release(a, "1.0.0", "linux-x86_64");
  auto first = update::tree_digest(a);
  ASSERT_TRUE(first);
  // An untouched tree must give the same digest twice, or the differences below would prove
  // nothing.
  EXPECT_EQ(*update::tree_digest(a), *first);

  update::testing::put(a / "bin/tarv", "#!/bin/sh\necho changed\n", true);
  EXPECT_NE(*update::tree_digest(a), *first);
  update::testing::make_release(a, "1.0.0", "linux-x86_64");
  // The files have just been written anew with the same bytes, so equality here also shows that
  // write times do not count.
  ASSERT_EQ(*update::tree_digest(a), *first);

  // Name and content stay as they were, so the execute bit alone must change the digest.
  fs::permissions(a / "bin/tarv", fs::perms::owner_exec, fs::perm_options::remove);
  EXPECT_NE(*update::tree_digest(a), *first);
  fs::permissions(a / "bin/tarv", fs::perms::owner_exec, fs::perm_options::add);
  ASSERT_EQ(*update::tree_digest(a), *first);

  fs::create_symlink("tarv", a / "bin/alias");
  EXPECT_NE(*update::tree_digest(a), *first);
}

}  // namespace
}  // namespace tarv::platform::updates
