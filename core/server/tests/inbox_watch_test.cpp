// The pulse's inbox watch: a file the emitter renames into the inbox, or an
// undelivered record in a folder made after the watch started, wakes it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "../../repository/tests/store_fixture.hpp"
#include "service/inbox_watch.hpp"

namespace tarv::server {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using repository::testing::TempDir;

// Counts wake-ups and lets the test wait for the next one.
class Wakes {
 public:
  std::function<void()> callback() {
    return [this] {
      std::lock_guard lock(mutex_);
      ++count_;
      cv_.notify_all();
    };
  }
  // True when a wake-up came after the `seen`-th one within the bound.
  bool after(int seen) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 10s, [&] { return count_ > seen; });
  }
  int count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_ = 0;
};

void write_by_rename(const fs::path& dir, const std::string& name) {
  const fs::path tmp = dir / ("." + name + ".tmp");
  std::ofstream(tmp) << "{}";
  fs::rename(tmp, dir / name);
}

TEST(InboxWatch, MakesThePrivateInboxAndWakesOnAFileRenamedIntoIt) {
  TempDir data;
  Wakes wakes;
  InboxWatch watch(data.path(), wakes.callback());
  ASSERT_TRUE(watch.watching());
  const fs::path inbox = data.path() / "agent-events" / "inbox";
  struct stat st {};
  ASSERT_EQ(::stat(inbox.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const int before = wakes.count();
  write_by_rename(inbox, "event.json");
  EXPECT_TRUE(wakes.after(before));
}

TEST(InboxWatch, AnUndeliveredFolderMadeLaterIsWatchedAfterARefresh) {
  TempDir data;
  Wakes wakes;
  InboxWatch watch(data.path(), wakes.callback());
  const fs::path undelivered = data.path() / "agent-events" / "undelivered";
  int seen = wakes.count();
  fs::create_directories(undelivered);
  // The parent's watch reports the new folder; the pulse then refreshes.
  ASSERT_TRUE(wakes.after(seen));
  watch.refresh();
  seen = wakes.count();
  write_by_rename(undelivered, "claude-code.json");
  EXPECT_TRUE(wakes.after(seen));
}

}  // namespace
}  // namespace tarv::server
