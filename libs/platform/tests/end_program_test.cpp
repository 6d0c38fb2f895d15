// Ending a program while a detached thread of its own still uses static
// data: the data must outlive the end, and what was written must arrive.

#include "tarv/platform/end_program.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace tarv::platform {
namespace {

// A static object that says on a pipe when it is destroyed.
struct Witness {
  int fd = -1;
  std::string name = "kept";
  ~Witness() {
    name.clear();
    if (fd >= 0) (void)::write(fd, "destroyed", 9);
  }
};

std::string read_all(int fd) {
  std::string out;
  char buf[256];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, std::size_t(n));
  return out;
}

TEST(EndProgram, StaticDataOutlivesTheEndWhileADetachedThreadUsesIt) {
  int said[2];
  ASSERT_EQ(::pipe(said), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(said[0]);
    ::dup2(said[1], STDOUT_FILENO);
    static Witness witness;
    witness.fd = said[1];
    static std::atomic<bool> reading{false};
    // Reads the static object until the process ends under it.
    std::thread([] {
      for (;;) {
        reading.store(!witness.name.empty());
      }
    }).detach();
    while (!reading.load()) {
    }
    std::printf("written before the end");  // left in the buffer
    end_program(7);
  }
  ::close(said[1]);
  const std::string heard = read_all(said[0]);
  ::close(said[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(heard, "written before the end");
}

}  // namespace
}  // namespace tarv::platform
