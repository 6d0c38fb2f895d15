// The writer of the window's small files: writes leave the caller at once
// (a stuck disk holds up only the writer), run in the order asked, a
// waiting write gives way to a newer one of the same file, and nothing
// asked for is lost when the writer goes.
#include "shell/file_writer.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarv::shell {
namespace {

struct Log {
  std::mutex mutex;
  std::vector<std::string> lines;
  void add(std::string s) {
    std::lock_guard lock(mutex);
    lines.push_back(std::move(s));
  }
  std::vector<std::string> get() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

TEST(FileWriter, AStuckWriteHoldsUpOnlyTheWriter) {
  Log log;
  std::promise<void> disk;
  auto unstuck = disk.get_future().share();
  std::promise<void> began;
  FileWriter writer;
  writer.write("place", [&, unstuck] {
    began.set_value();
    unstuck.wait();
    log.add("place 1");
  });
  began.get_future().wait();
  // The first write hangs on the disk; the caller goes on asking.
  writer.write("view", [&] { log.add("view 1"); });
  writer.write("place", [&] { log.add("place 2"); });
  writer.write("view", [&] { log.add("view 2"); });  // replaces "view 1", in its place
  EXPECT_TRUE(log.get().empty());
  disk.set_value();
  writer.flush();
  EXPECT_EQ(log.get(), (std::vector<std::string>{"place 1", "view 2", "place 2"}));
}

TEST(FileWriter, EveryWriteAskedForIsDoneWhenTheWriterGoes) {
  Log log;
  {
    FileWriter writer;
    for (int i = 0; i < 50; ++i)
      writer.write("file-" + std::to_string(i), [&, i] { log.add(std::to_string(i)); });
  }
  const auto lines = log.get();
  ASSERT_EQ(lines.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(lines[static_cast<std::size_t>(i)], std::to_string(i));
}

TEST(FileWriter, WritesRunOffTheCallersThread) {
  std::thread::id ran;
  FileWriter writer;
  writer.write("place", [&] { ran = std::this_thread::get_id(); });
  writer.flush();
  EXPECT_NE(ran, std::thread::id());
  EXPECT_NE(ran, std::this_thread::get_id());
}

}  // namespace
}  // namespace tarv::shell
