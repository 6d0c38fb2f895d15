#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tarv/platform/endpoint.hpp"
#include "tarv/platform/lease.hpp"
#include "tarv/platform/peer_credentials.hpp"
#include "tarv/platform/private_files.hpp"

namespace tarv::platform {
namespace {

namespace fs = std::filesystem;

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarv-platform-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

using PrivateFiles = TempDir;

TEST_F(PrivateFiles, DirectoryCreatedPrivateExistingOneCheckedNotRepaired) {
  const mode_t old = ::umask(0);
  auto made = private_directory(dir / "a" / "b" / "data");
  ::umask(old);
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(mode_of(dir / "a" / "b" / "data"), 0700u);
  EXPECT_TRUE(private_directory(dir / "a" / "b" / "data"));

  fs::create_directory(dir / "shared");
  ::chmod((dir / "shared").c_str(), 0755);
  auto refused = private_directory(dir / "shared");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "data directory must be private (mode 0700)");
  EXPECT_EQ(mode_of(dir / "shared"), 0755u);

  fs::create_symlink(dir / "a", dir / "link");
  auto link = private_directory(dir / "link");
  ASSERT_FALSE(link);
  EXPECT_EQ(link.error().message, "data directory must be an owned real directory");
}

TEST_F(PrivateFiles, FilesAreCreatedPrivateAndNeverThroughLinks) {
  const mode_t old = ::umask(0);
  auto file = private_file(dir / "f", true);
  ::umask(old);
  ASSERT_TRUE(file);
  EXPECT_EQ(mode_of(dir / "f"), 0600u);
  EXPECT_FALSE(private_file(dir / "f", true));  // exclusive: already exists
  EXPECT_TRUE(private_file(dir / "f", false));
  fs::create_symlink(dir / "f", dir / "l");
  EXPECT_FALSE(private_file(dir / "l", false));
  EXPECT_FALSE(open_log(dir / "l"));
}

TEST_F(PrivateFiles, LogAppendsAfterEarlierText) {
  { std::ofstream(dir / "core.log") << "older text that must stay\n"; }
  auto log = open_log(dir / "core.log");
  ASSERT_TRUE(log);
  ASSERT_EQ(::write(log->get(), "new\n", 4), 4);
  std::ifstream in(dir / "core.log");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "older text that must stay\nnew\n");
}

TEST_F(PrivateFiles, AtomicReplacementLeavesOnlyTheTarget) {
  ASSERT_TRUE(write_private_file_atomic(dir / "t", "one"));
  ASSERT_TRUE(write_private_file_atomic(dir / "t", "two"));
  EXPECT_EQ(mode_of(dir / "t"), 0600u);
  std::ifstream in(dir / "t");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "two");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

using Leases = TempDir;

TEST_F(Leases, SecondHolderIsRefusedUntilTheFirstIsDropped) {
  auto first = Lease::take(dir);
  ASSERT_TRUE(first);
  const auto other_process_takes = [&] {
    const pid_t child = ::fork();
    if (child == 0) {
      auto second = Lease::take(dir);
      _exit(second ? 0 : (second.error().message == "core_already_running" ? 3 : 4));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WEXITSTATUS(status);
  };
  EXPECT_EQ(other_process_takes(), 3);
  first = std::unexpected(Error("dropped"));
  EXPECT_EQ(other_process_takes(), 0);
}

// A service killed while a child it forked has not yet exec'd leaves the
// lock with that child for a moment: a service started right then waits for
// it instead of reporting one that is gone.
TEST_F(Leases, ALockLeftToTheChildOfADeadHolderIsWaitedFor) {
  int release[2];
  ASSERT_EQ(::pipe(release), 0);
  const pid_t dead = ::fork();
  if (dead == 0) {
    auto lease = Lease::take(dir);
    if (!lease) _exit(4);
    if (::fork() == 0) {
      // The orphan: it keeps the lock's descriptor until told to go.
      ::close(release[1]);
      char c;
      (void)!::read(release[0], &c, 1);
      _exit(0);
    }
    _exit(0);
  }
  int status = 0;
  ::waitpid(dead, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ::close(release[0]);
  std::thread orphan_goes([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::close(release[1]);
  });
  auto lease = Lease::take(dir);
  orphan_goes.join();
  EXPECT_TRUE(lease) << lease.error().message;
}

TEST_F(Leases, ALockFileThatCannotBeOpenedIsReportedAsItIs) {
  // What a read-only data directory gives too; a directory in the lock's
  // place fails the same way for any user, root included.
  fs::create_directory(dir / "core.lock");
  auto lease = Lease::take(dir);
  ASSERT_FALSE(lease);
  EXPECT_EQ(lease.error().message,
            "core_lock_failed: " + (dir / "core.lock").string() + ": " + std::strerror(EISDIR));
}

using Endpoints = TempDir;

TEST_F(Endpoints, StaleSocketReplacedLiveOneRefused) {
  const fs::path path = endpoint(dir, "core");
  EXPECT_EQ(path, dir / "core.sock");
  {
    auto first = listen_socket(path, ExistingEndpoint::replace_stale);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(mode_of(path), 0600u);
    auto live = listen_socket(path, ExistingEndpoint::replace_stale);
    ASSERT_FALSE(live);
    EXPECT_EQ(live.error().message, "endpoint is still live; refusing replacement");
  }
  // The listener is closed; its file is left behind like a crashed service's.
  ASSERT_TRUE(fs::exists(fs::symlink_status(path)));
  auto again = listen_socket(path, ExistingEndpoint::replace_stale);
  ASSERT_TRUE(again) << again.error().message;
  auto holder = listen_socket(path, ExistingEndpoint::refuse);
  ASSERT_FALSE(holder);
  EXPECT_EQ(holder.error().message, "endpoint_already_exists");
}

// A listener still answering at the path (a child of an ended service that
// inherited it) does not keep out the holder of the name's lock, and
// clients then reach the new listener.
TEST_F(Endpoints, TheLockHolderReplacesASocketThatStillAnswers) {
  const fs::path path = endpoint(dir, "core");
  auto leftover = listen_socket(path, ExistingEndpoint::replace_stale);
  ASSERT_TRUE(leftover) << leftover.error().message;
  auto successor = listen_socket(path, ExistingEndpoint::replace_owned);
  ASSERT_TRUE(successor) << successor.error().message;
  auto client = connect_socket(path);
  ASSERT_TRUE(client);
  UniqueFd accepted(::accept4(successor->get(), nullptr, nullptr, SOCK_CLOEXEC));
  EXPECT_TRUE(accepted);
}

TEST_F(Endpoints, OnlyAnOwnedSocketIsEverReplaced) {
  { std::ofstream(dir / "file.sock") << "x"; }
  fs::create_symlink(dir / "file.sock", dir / "link.sock");
  fs::create_symlink(dir / "nowhere", dir / "dangling.sock");
  for (const char* name : {"file.sock", "link.sock", "dangling.sock"}) {
    for (auto existing : {ExistingEndpoint::replace_stale, ExistingEndpoint::replace_owned}) {
      auto r = listen_socket(dir / name, existing);
      ASSERT_FALSE(r) << name;
      EXPECT_EQ(r.error().message, "endpoint is not an owned socket") << name;
    }
  }
  EXPECT_TRUE(fs::exists(dir / "file.sock"));
}

TEST(PeerCredentials, ThePeerOfASocketPairIsThisProcess) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  auto cred = peer_credentials(fds[0]);
  ASSERT_TRUE(cred);
  EXPECT_EQ(cred->pid, ::getpid());
  EXPECT_EQ(cred->uid, ::geteuid());
  EXPECT_EQ(peer_pid(fds[1]), ::getpid());
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_FALSE(peer_pid(-1));
}

}  // namespace
}  // namespace tarv::platform
