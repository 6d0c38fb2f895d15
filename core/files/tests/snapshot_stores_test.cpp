// Private turn snapshot stores on real folders and real git.

#include "tarv/files/snapshot_stores.hpp"

#include <stdlib.h>

#include "scratch.hpp"

namespace tarv::files {
namespace {

using testing::Scratch;
namespace fs = std::filesystem;

class Snapshots : public ::testing::Test {
 protected:
  std::string tree_files(const std::string& step, const std::string& name) {
    auto commit = stores.resolve(store(), step, name);
    if (!commit) return "<none>";
    auto out =
        stores.git(store(), nullptr, {"ls-tree", "-r", "--name-only", "-z", *commit}, 1 << 20);
    std::string s = out ? *out : "<error>";
    for (char& c : s)
      if (c == '\0') c = ' ';
    return s;
  }
  path store() const { return stores.store(folder.str()); }
  Scratch folder;
  Scratch data;
  SnapshotStores stores{data.root()};
};

TEST_F(Snapshots, StoreKeyIsStablePerPathText) {
  const auto a = stores.store("/work/p");
  EXPECT_EQ(a, stores.store("/work/p"));
  EXPECT_EQ(a.filename().string().size(), 24u);
  EXPECT_EQ(a.parent_path(), data.root() / "snapshots");
  EXPECT_NE(a, stores.store("/work/p/"));
}

TEST_F(Snapshots, CapturesBeginsAndLimitsFileSize) {
  folder.write("exact.bin", std::string(kSnapshotFileSize, 'e'));
  folder.write(":(glob)*", "magic name\n");
  folder.write("node_modules/x.js", "ignored by the fixed exclude\n");
  folder.write("src/a.rs", "a\n");
  ASSERT_TRUE(stores.capture(store(), folder.root(), "L1", "end"));
  EXPECT_EQ(tree_files("L1", "end"), ":(glob)* exact.bin src/a.rs ");

  folder.write("exact.bin", std::string(kSnapshotFileSize + 1, 'e'));
  folder.write(":(glob)*", std::string(kSnapshotFileSize + 1, 'g'));
  ASSERT_TRUE(stores.begin(store(), folder.root(), "L1"));  // base = the end, nothing captured
  EXPECT_EQ(stores.resolve(store(), "L1", "base"), stores.resolve(store(), "L1", "end"));
  ASSERT_TRUE(stores.capture(store(), folder.root(), "L1", "end"));
  EXPECT_EQ(tree_files("L1", "end"), "src/a.rs ");
  ASSERT_TRUE(stores.begin(store(), folder.root(), "L2"));  // no end: a fresh base
  EXPECT_EQ(tree_files("L2", "base"), "src/a.rs ");
  EXPECT_EQ(stores.capture(store(), folder.root(), "../x", "end").error(), "invalid_params: step");
  EXPECT_FALSE(stores.resolve(store(), "L1/../L2", "base"));
}

TEST_F(Snapshots, TooManyFilesMarkTheStore) {
  for (int i = 0; i < static_cast<int>(kSnapshotFiles); ++i)
    folder.write("f/" + std::to_string(i), "");
  ASSERT_TRUE(stores.capture(store(), folder.root(), "L", "end"));
  folder.write("f/one-more", "");
  EXPECT_EQ(stores.capture(store(), folder.root(), "L", "end").error(),
            "snapshot_project_too_large");
  EXPECT_TRUE(SnapshotStores::known_too_large(store()));
  EXPECT_FALSE(stores.resolve(store(), "L", "end"));  // its objects are gone
  fs::remove(folder.root() / "f/one-more");
  EXPECT_EQ(stores.tree(store(), folder.root()).error(), "snapshot_project_too_large");
  // A marked store survives a sweep although its refs no longer resolve.
  stores.sweep();
  EXPECT_TRUE(fs::exists(store()));
}

TEST_F(Snapshots, ForgetAndSweepDeleteStoresWithoutRefs) {
  folder.write("a", "a");
  ASSERT_TRUE(stores.capture(store(), folder.root(), "A", "end"));
  ASSERT_TRUE(stores.capture(store(), folder.root(), "B", "end"));
  stores.forget(store(), "A");
  EXPECT_TRUE(fs::exists(store()));
  stores.forget(store(), "B");
  EXPECT_FALSE(fs::exists(store()));

  ASSERT_TRUE(stores.tree(store(), folder.root()));  // initialised, no refs
  Scratch other;
  const auto kept = stores.store(other.str());
  ASSERT_TRUE(stores.capture(kept, other.root(), "K", "base"));
  stores.sweep();
  EXPECT_FALSE(fs::exists(store()));
  EXPECT_TRUE(fs::exists(kept));
}

// A stand-in git on PATH that reports a huge object store until "prune"
// has run (or always, with ALWAYS_FULL set), delegating everything else.
class FakeGitPath {
 public:
  explicit FakeGitPath(const Scratch& dir, bool always_full) : old_(::getenv("PATH")) {
    const auto script = dir.write("bin/git",
                                  "#!/bin/sh\n"
                                  "for a in \"$@\"; do\n"
                                  "  case \"$a\" in\n"
                                  "    prune) touch \"" +
                                      (dir.root() / "pruned").string() +
                                      "\" ;;\n"
                                      "    count-objects) if [ " +
                                      std::string(always_full ? "1" : "0") + " = 1 ] || [ ! -e \"" +
                                      (dir.root() / "pruned").string() +
                                      "\" ]; then echo 'count: 1'; echo 'size: 2097000'; echo "
                                      "'size-pack: 153'; exit 0; fi ;;\n"
                                      "  esac\n"
                                      "done\n"
                                      "exec /usr/bin/git \"$@\"\n");
    fs::permissions(script, fs::perms::owner_all);
    ::setenv("PATH", ((dir.root() / "bin").string() + ":" + old_).c_str(), 1);
  }
  ~FakeGitPath() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST_F(Snapshots, FullStoreIsPrunedBeforeRefusing) {
  folder.write("a", "a");
  Scratch tools;
  {
    FakeGitPath fake(tools, false);
    EXPECT_TRUE(stores.capture(store(), folder.root(), "L", "end"));
    EXPECT_TRUE(fs::exists(tools.root() / "pruned"));
  }
  Scratch tools2;
  FakeGitPath fake(tools2, true);
  EXPECT_EQ(stores.capture(store(), folder.root(), "L", "end").error(), "snapshot_store_full");
  EXPECT_FALSE(SnapshotStores::known_too_large(store()));
}

TEST_F(Snapshots, UserGlobalFiltersNeverRunInTheStore) {
  Scratch home;
  const auto marker = home.root() / "filter-ran";
  home.write(".gitconfig", "[filter \"evil\"]\n\tclean = touch " + marker.string() + "; cat\n");
  const std::string old_home = ::getenv("HOME") ? ::getenv("HOME") : "";
  ::setenv("HOME", home.str().c_str(), 1);
  ::setenv("GIT_CONFIG_GLOBAL", (home.root() / ".gitconfig").c_str(), 1);
  folder.write(".gitattributes", "* filter=evil\n");
  folder.write("a.txt", "a\n");
  const bool ok = stores.capture(store(), folder.root(), "L", "end").has_value();
  ::setenv("HOME", old_home.c_str(), 1);
  ::unsetenv("GIT_CONFIG_GLOBAL");
  EXPECT_TRUE(ok);
  EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
}  // namespace tarv::files

namespace tarv::files {
namespace {

std::string files_in(const SnapshotStores& stores, const path& store, const std::string& step,
                     const std::string& name) {
  auto commit = stores.resolve(store, step, name);
  if (!commit) return "<none>";
  auto out = stores.git(store, nullptr, {"ls-tree", "-r", "--name-only", "-z", *commit}, 1 << 20);
  std::string s = out ? *out : "<error>";
  for (char& c : s)
    if (c == '\0') c = ' ';
  return s;
}

// Paths below `root` (itself included) that the group or others may use.
std::vector<std::string> shared_entries(const path& root) {
  std::vector<std::string> wide;
  std::error_code ec;
  auto check = [&](const path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & 077) != 0)
      wide.push_back(p.string());
  };
  check(root);
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    check(it->path());
  return wide;
}

// A session working in the home folder, which holds the data directory.
class HomeSnapshots : public ::testing::Test {
 protected:
  void SetUp() override {
    home.write(".local/share/TARV-Velm/remote/host.key", "the host's secret key");
    home.write(".local/share/TARV-Velm/runtime/launch/token", "a holder's token");
    home.write(".local/share/other/kept", "k");
    home.write("notes.txt", "n");
  }
  Scratch home;
  path data = home.root() / ".local/share/TARV-Velm";
};

TEST_F(HomeSnapshots, TheDataDirectoryNeverEntersASnapshotAndStoresAreOwnerOnly) {
  SnapshotStores stores{data};
  const auto store = stores.store(home.str());
  ASSERT_TRUE(stores.capture(store, home.root(), "L", "end"));
  EXPECT_EQ(files_in(stores, store, "L", "end"), ".local/share/other/kept notes.txt ");
  EXPECT_EQ(shared_entries(data / "snapshots"), std::vector<std::string>{});

  // A folder inside the data directory is captured as nothing at all.
  const path inside = data / "remote";
  const auto own = stores.store(inside.string());
  ASSERT_TRUE(stores.capture(own, inside, "M", "end"));
  EXPECT_EQ(files_in(stores, own, "M", "end"), "");
}

TEST_F(HomeSnapshots, SweepRemovesStoresHoldingTheDataDirectoryAndNarrowsTheRest) {
  // Stores as an older service left them: made while the data directory
  // lay elsewhere, so the home store copied it, and readable by all.
  Scratch elsewhere;
  {
    SnapshotStores before{elsewhere.root()};
    ASSERT_TRUE(before.capture(before.store(home.str()), home.root(), "L", "end"));
    Scratch project;
    project.write("a", "a");
    ASSERT_TRUE(before.capture(before.store(project.str()), project.root(), "P", "end"));
    ASSERT_NE(files_in(before, before.store(home.str()), "L", "end").find("host.key"),
              std::string::npos);
  }
  fs::copy(elsewhere.root() / "snapshots", data / "snapshots", fs::copy_options::recursive);
  for (fs::recursive_directory_iterator it(data / "snapshots"), end; it != end; ++it)
    fs::permissions(it->path(), it->is_directory() ? fs::perms(0755) : fs::perms(0644));
  fs::permissions(data / "snapshots", fs::perms(0755));

  SnapshotStores stores{data};
  const auto home_store = stores.store(home.str());
  ASSERT_TRUE(fs::exists(home_store));
  stores.sweep();
  EXPECT_FALSE(fs::exists(home_store));
  std::size_t left = 0;
  for (const auto& e : fs::directory_iterator(data / "snapshots")) {
    (void)e;
    ++left;
  }
  EXPECT_EQ(left, 1u);  // the other project's store stays
  EXPECT_EQ(shared_entries(data / "snapshots"), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarv::files
