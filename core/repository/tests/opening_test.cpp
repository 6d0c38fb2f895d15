// Opening a store: a new folder, reopening, and what a restart settles.
#include "store_fixture.hpp"

namespace tarv::repository {
namespace {

using testing::open_store;
using testing::RawDb;
using testing::TempDir;

TEST(Opening, NewFolderCreatesTheDatabaseWithAFreshHostIdAndRevisionZero) {
  TempDir dir;
  auto repo = open_store(dir);
  ASSERT_TRUE(repo);
  EXPECT_TRUE(std::filesystem::exists(dir.db()));
  EXPECT_EQ(repo->host_id().size(), 36u);
  EXPECT_EQ(repo->host_id()[14], '4');
  EXPECT_EQ(*repo->revision(), 0u);
  EXPECT_EQ(repo->sweep_due(), std::numeric_limits<std::int64_t>::max());
  RawDb raw(dir.db());
  EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(raw.text("SELECT value FROM meta WHERE key='host_id'"), repo->host_id());
}

TEST(Opening, ReopeningKeepsTheHostId) {
  TempDir dir;
  std::string first;
  {
    auto repo = open_store(dir);
    ASSERT_TRUE(repo);
    first = repo->host_id();
  }
  auto again = open_store(dir);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->host_id(), first);
}

}  // namespace
}  // namespace tarv::repository
