// Leased watches on a real inotify: rename-over saves, folder writes,
// delete and recreate of a watched folder, expiry, budget, and a flooded
// raw-event queue.

#include <optional>
#include <set>
#include <thread>

#include "file_service_impl.hpp"
#include "scratch.hpp"
#include "tarv/files/file_service.hpp"
#include "tarv/files/workspace_paths.hpp"

namespace tarv::files {
namespace {

using namespace std::chrono_literals;
using testing::Scratch;
namespace fs = std::filesystem;

// Every invalidation that arrives within `window` after the first one (or
// none within `first`).
std::vector<Invalidation> drain(InvalidationFeed::Receiver& rx,
                                std::chrono::milliseconds first = 3000ms,
                                std::chrono::milliseconds window = 600ms) {
  std::vector<Invalidation> got;
  auto wait = first;
  while (true) {
    auto r = rx.receive(wait);
    if (!r.item) {
      if (r.lagged) ADD_FAILURE() << "lagged after " << got.size();
      return got;
    }
    got.push_back(*r.item);
    wait = window;
  }
}

std::set<std::string> paths_of(const std::vector<Invalidation>& v) {
  std::set<std::string> out;
  for (const auto& i : v) out.insert(i.path);
  return out;
}

class Watching : public ::testing::Test {
 protected:
  void SetUp() override {
    project.write("docs/readme.md", "hello\n");
    auto made = FileService::create();
    ASSERT_TRUE(made) << made.error();
    service = std::move(*made);
  }
  Scratch project;
  std::unique_ptr<FileService> service;
};

TEST_F(Watching, OwnersAndBudget) {
  EXPECT_EQ(service->watch_owned(std::string(129, 'o'), project.str(), "").error(),
            "invalid_file_watch_owner");
  EXPECT_EQ(service->watch_owned("", project.str(), "").error(), "invalid_file_watch_owner");
  EXPECT_TRUE(service->watch_owned(std::string(128, 'o'), project.str(), ""));
  for (int i = 1; i < 64; ++i)
    ASSERT_TRUE(service->watch_owned("owner" + std::to_string(i), project.str(), "docs"));
  EXPECT_EQ(service->watch_owned("late", project.str(), "docs").error(),
            "file_watch_budget_exceeded");
  EXPECT_TRUE(service->watch_owned("owner5", project.str(), "docs"));  // renewal
  EXPECT_EQ(service->watch_owned("o", project.str(), "missing.txt").error(),
            "No such file or directory");
}

TEST_F(Watching, RenameOverSaveInvalidatesFileAndFolder) {
  auto rx = service->subscribe();
  ASSERT_TRUE(service->watch_owned("doc", project.str(), "docs/readme.md"));
  ASSERT_TRUE(service->watch_owned("view", project.str(), "docs"));
  ASSERT_TRUE(service->write(project.str(), "docs/readme.md", "changed\n", digest("hello\n")));
  const auto got = drain(rx);
  EXPECT_EQ(paths_of(got), (std::set<std::string>{"docs", "docs/readme.md"}));
  for (const auto& i : got) EXPECT_EQ(i.cwd, project.str());
  for (std::size_t i = 1; i < got.size(); ++i) EXPECT_GT(got[i].revision, got[i - 1].revision);
}

TEST_F(Watching, ManyWritesCoalescePerPass) {
  auto rx = service->subscribe();
  ASSERT_TRUE(service->watch_owned("a", project.str(), "docs"));
  ASSERT_TRUE(service->watch_owned("b", project.str(), "docs"));  // same pair, one invalidation
  for (int i = 0; i < 200; ++i) project.write("docs/f" + std::to_string(i), "x");
  const auto got = drain(rx);
  ASSERT_FALSE(got.empty());
  EXPECT_LT(got.size(), 20u);
  EXPECT_EQ(paths_of(got), std::set<std::string>{"docs"});
}

TEST_F(Watching, DeletedAndRecreatedFolderKeepsItsWatch) {
  auto rx = service->subscribe();
  ASSERT_TRUE(service->watch_owned("v", project.str(), "docs"));
  fs::remove_all(project.root() / "docs");
  EXPECT_FALSE(drain(rx).empty());
  fs::create_directories(project.root() / "docs");
  EXPECT_FALSE(drain(rx).empty());
  // The new folder is observed: a file written into it is seen.
  project.write("docs/again.md", "x");
  EXPECT_EQ(paths_of(drain(rx)), std::set<std::string>{"docs"});
}

TEST_F(Watching, SharedObservationSurvivesOneUnwatch) {
  auto rx = service->subscribe();
  ASSERT_TRUE(service->watch_owned("a", project.str(), "docs"));
  ASSERT_TRUE(service->watch_owned("b", project.str(), "docs"));
  service->unwatch_owned("a", project.str(), "docs");
  service->unwatch_owned("b", project.str(), "docs/");  // spelled differently: no effect
  project.write("docs/one", "1");
  EXPECT_EQ(paths_of(drain(rx)), std::set<std::string>{"docs"});
  service->unwatch_owned("b", project.str(), "docs");
  project.write("docs/two", "2");
  EXPECT_TRUE(drain(rx, 800ms).empty());
}

TEST_F(Watching, LinkedWorkspaceReportsCanonicalFolder) {
  Scratch links;
  fs::create_symlink(project.root(), links.root() / "p");
  auto rx = service->subscribe();
  ASSERT_TRUE(service->watch_owned("v", (links.root() / "p").string() + "/", "docs"));
  project.write("docs/x", "1");
  const auto got = drain(rx);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front().cwd, project.str());
}

TEST(WatchLeases, ExpiredWatchesStopAndFreeTheirSlots) {
  Scratch project;
  project.write("d/x", "");
  auto service = std::move(*FileService::create(FileServiceOptions{std::chrono::seconds(1)}));
  auto rx = service->subscribe();
  for (int i = 0; i < 64; ++i)
    ASSERT_TRUE(service->watch_owned("o" + std::to_string(i), project.str(), "d"));
  std::this_thread::sleep_for(2500ms);
  project.write("d/y", "");
  EXPECT_TRUE(drain(rx, 800ms).empty());
  EXPECT_TRUE(service->watch_owned("new", project.str(), "d"));
}

TEST(WatchFlood, FullRawQueueInvalidatesEveryWatch) {
  auto queue = std::make_shared<RawQueue>();
  auto registry = std::make_shared<WatchRegistry>();
  registry->watches[{"a", "/w", "x"}] = Watch{"/w", "/w/x", {"/w"}, Clock::now(), false};
  registry->watches[{"b", "/w", "d"}] = Watch{"/w", "/w/d", {"/w", "/w/d"}, Clock::now(), true};
  for (int i = 0; i < 300; ++i)
    queue->offer({platform::WatchEvent::Kind::changed, {"/elsewhere/f"}});
  EXPECT_TRUE(queue->overflow.load());
  InvalidationFeed feed;
  auto rx = feed.subscribe();
  std::thread t(run_watcher, queue, std::weak_ptr<WatchRegistry>(registry), feed,
                std::chrono::seconds(300));
  const auto got = drain(rx, 3000ms, 300ms);
  {
    std::lock_guard lock(queue->mutex);
    queue->closed = true;
  }
  queue->ready.notify_all();
  t.join();
  EXPECT_EQ(paths_of(got), (std::set<std::string>{"x", "d"}));
}

TEST(InvalidationFeedTest, ReceiverThatFallsBehindIsToldOnce) {
  InvalidationFeed feed;
  auto rx = feed.subscribe();
  for (std::uint64_t i = 1; i <= InvalidationFeed::kCapacity + 5; ++i) feed.send({"/w", "p", i});
  auto first = rx.receive(0ms);
  EXPECT_TRUE(first.lagged);
  auto next = rx.receive(0ms);
  ASSERT_TRUE(next.item);
  EXPECT_EQ(next.item->revision, 6u);
}

TEST(InvalidationFeedTest, WatcherIsWokenAfterEachSendUntilUnwatched) {
  InvalidationFeed feed;
  auto rx = feed.subscribe();
  int woken = 0;
  std::optional<std::uint64_t> seen;
  const auto token = rx.watch([&] {
    ++woken;
    // The item is there by the time the watcher runs.
    if (auto got = rx.receive(0ms); got.item) seen = got.item->revision;
  });
  feed.send({"/w", "p", 7});
  EXPECT_EQ(woken, 1);
  EXPECT_EQ(seen, 7u);
  rx.unwatch(token);
  feed.send({"/w", "p", 8});
  EXPECT_EQ(woken, 1);
  EXPECT_EQ(rx.receive(0ms).item->revision, 8u);
}

}  // namespace
}  // namespace tarv::files
