// Opening a store: a new folder, reopening, and what a restart settles.
#include <fstream>
#include <iterator>

#include "store_fixture.hpp"

namespace tarv::repository {
namespace {

using namespace testing;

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
  for (const char* name : {"sessions.sqlite3", "sessions.sqlite3-wal", "sessions.sqlite3-shm"}) {
    const auto perms = std::filesystem::status(dir.path() / name).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << name;
  }
}

TEST(Opening, ASymbolicLinkInPlaceOfTheDatabaseIsRefused) {
  TempDir dir;
  TempDir elsewhere;
  std::filesystem::create_symlink(elsewhere.path() / "target", dir.db());
  EXPECT_FALSE(Repository::open(dir.path()));
  EXPECT_FALSE(std::filesystem::exists(elsewhere.path() / "target"));
}

std::string file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Opening, ADamagedDatabaseIsRefusedAndLeftAsItWas) {
  TempDir dir;
  ASSERT_TRUE(open_store(dir));
  std::int64_t page = 0;
  std::int64_t page_size = 0;
  {
    RawDb raw(dir.db());
    raw.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    page = raw.integer(
        "SELECT rootpage FROM sqlite_master WHERE type='index' AND sql IS NOT NULL "
        "ORDER BY name LIMIT 1");
    page_size = raw.integer("PRAGMA page_size");
  }
  ASSERT_GT(page, 1);
  {
    // One index page full of rubbish, as a torn write or a bad disk leaves it.
    std::fstream out(dir.db(), std::ios::binary | std::ios::in | std::ios::out);
    out.seekp((page - 1) * page_size);
    const std::string rubbish(static_cast<std::size_t>(page_size), '\xff');
    out.write(rubbish.data(), static_cast<std::streamsize>(rubbish.size()));
  }
  const std::string before = file_bytes(dir.db());

  auto repo = Repository::open(dir.path());
  ASSERT_FALSE(repo);
  EXPECT_TRUE(repo.error().message().starts_with("database_damaged: " + dir.db().string() + ": "))
      << repo.error().message();
  EXPECT_EQ(file_bytes(dir.db()), before);
}

TEST(Opening, AFileThatIsNoDatabaseIsRefusedAndLeftAsItWas) {
  TempDir dir;
  std::ofstream(dir.db(), std::ios::binary) << std::string(8192, 'x');
  auto repo = Repository::open(dir.path());
  ASSERT_FALSE(repo);
  EXPECT_EQ(repo.error().message(),
            "database_damaged: " + dir.db().string() + ": file is not a database");
  EXPECT_EQ(file_bytes(dir.db()), std::string(8192, 'x'));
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
  EXPECT_EQ(*again->revision(), 0u);
}

TEST(Opening, TheRevisionContinuesAndTheFirstMutationPublishesRevisionOne) {
  TempDir dir;
  {
    auto repo = open_store(dir);
    auto [snap, rx] = *repo->subscribe();
    launched(*repo, testing::open_request("r1"));
    auto got = drain(rx);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::get<Change>(got[0]).revision, 1u);
    EXPECT_EQ(std::get<Change>(got[0]).delta->base_revision, 0u);
  }
  auto repo = open_store(dir);
  // The launch left starting was marked unknown: one more revision.
  EXPECT_EQ(*repo->revision(), 2u);
}

}  // namespace
}  // namespace tarv::repository
