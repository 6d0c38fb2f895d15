/*
 * Runs the hand-over shell script on scratch folders to show how it swaps an installed release for
 * a staged one. Layout sets up the staged release, the target it replaces and the path the old one
 * is moved to. run_script gives the script straight to /bin/sh, so a test can choose PATH and
 * compare the exact message, while spawn_and_wait goes through spawn_hand_over with a log file.
 * The failure tests put a counting mv first on PATH, then check which folder holds which version.
 */
#include "tarv/update/hand_over.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "scratch.hpp"
#include "tarv/platform/unique_fd.hpp"

namespace tarv::platform::updates {
namespace {

namespace fs = std::filesystem;
using update::testing::make_release;
using update::testing::put;
using update::testing::slurp;
using update::testing::TempDir;

// A process id that no longer runs: a child that has ended and been reaped.
pid_t gone_pid() {
  const pid_t pid = ::fork();
  if (pid == 0) _exit(0);
  // Without this wait the ended child would stay a zombie, and its id would still exist.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

struct Layout {
  TempDir t;
  fs::path staged = t.path() / "cache" / "0.2.0" / "app" / "tarv";
  fs::path target = t.path() / "opt" / "tarv";
  fs::path backup = t.path() / "cache" / "previous" / backup_name("0.1.0", 1700000000);
  Layout() {
    make_release(staged, "0.2.0", "linux-x86_64");
    make_release(target, "0.1.0", "linux-x86_64");
  }
};

// Runs the script to its end with the given PATH, returning its output.
std::string run_script(const Layout& l, pid_t pid, const std::string& path_env,
                       std::string_view reopen = "0", int* exit_code = nullptr) {
  Command c;
  c.program = "/bin/sh";
  // With sh -c the word after the script becomes $0, so the process id is $1, staged $2, target
  // $3, backup $4 and reopen $5.
  c.args = {"-c",
            std::string(hand_over_script()),
            "tarv-update",
            std::to_string(pid),
            l.staged.string(),
            l.target.string(),
            l.backup.string(),
            std::string(reopen)};
  // PATH is the only variable given, so the caller decides which mv the script finds.
  c.environment = std::vector<std::string>{"PATH=" + path_env};
  auto run = run_helper(c, std::chrono::seconds(30), 1 << 16);
  EXPECT_TRUE(run && *run);
  if (exit_code) *exit_code = WEXITSTATUS((*run)->status);
  // Both streams are joined, so a stray line on either one breaks the tests that compare the whole
  // text.
  return (*run)->err + (*run)->out;
}

TEST(HandOver, BackupNameCarriesVersionAndTime) {
  EXPECT_EQ(backup_name("0.1.0", 1700000000), "TARV-vezu 0.1.0 (1700000000)");
  // A time before the epoch is written as 0.
  EXPECT_EQ(backup_name("0.1.0", -5), "TARV-vezu 0.1.0 (0)");
}

// Starts the script as the desktop does and waits for its end.
int spawn_and_wait(const Layout& l, pid_t waited, bool reopen, const fs::path& log_path) {
  UniqueFd log(::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  EXPECT_TRUE(log);
  auto child = spawn_hand_over(waited, l.staged, l.target, l.backup, reopen, log.get());
  EXPECT_TRUE(child) << child.error().chain();
  if (!child) return -1;
  int status = 0;
  // A waited child has to be reaped here, or its id would go on existing as a zombie. For an id
  // that gone_pid has already reaped, the call returns at once with an error that is ignored.
  if (waited != 0) ::waitpid(waited, &status, 0);
  // Polls 300 times at 50 ms, about 15 seconds. A timeout gives -1, which no exit status can
  // equal.
  for (int i = 0; i < 300; ++i) {
    if (auto done = child->try_wait()) return WEXITSTATUS(*done);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

TEST(HandOver, SpawnedScriptWaitsMovesAndLogs) {
  Layout l;
  // The process to wait for: a child that ends a moment later.
  const pid_t waited = ::fork();
  if (waited == 0) {
    ::usleep(300 * 1000);
    _exit(0);
  }
  const fs::path log_path = l.t.path() / "install.log";
  EXPECT_EQ(spawn_and_wait(l, waited, false, log_path), 0) << slurp(log_path);
  EXPECT_EQ(slurp(log_path), "updated " + l.target.string() + "\n");
  EXPECT_NE(slurp(l.target / "release.json").find("0.2.0"), std::string::npos);
  EXPECT_NE(slurp(l.backup / "release.json").find("0.1.0"), std::string::npos);
  EXPECT_FALSE(fs::exists(l.staged));
}

TEST(HandOver, ReopensTheNewProgramWhenAsked) {
  Layout l;
  const fs::path mark = l.t.path() / "reopened";
  // The staged program is replaced by one that leaves a mark, so its start can be seen from
  // outside.
  put(l.staged / "bin" / "tarv", "#!/bin/sh\necho started > '" + mark.string() + "'\n", true);
  const fs::path log_path = l.t.path() / "install.log";
  EXPECT_EQ(spawn_and_wait(l, gone_pid(), true, log_path), 0) << slurp(log_path);
  // spawn_and_wait waits for the script, not for the program it reopened, so the mark gets up to 5
  // more seconds to appear.
  for (int i = 0; i < 100 && slurp(mark).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(slurp(mark), "started\n");
}

TEST(HandOver, MissingNewFolderMovesNothing) {
  Layout l;
  fs::remove_all(l.staged);
  int code = -1;
  EXPECT_EQ(run_script(l, gone_pid(), "/usr/bin:/bin", "0", &code), "new app missing\n");
  EXPECT_EQ(code, 1);
  EXPECT_NE(slurp(l.target / "release.json").find("0.1.0"), std::string::npos);
}

// A stand-in for mv that fails the moves numbered in FAIL_MOVES (1-based),
// the only way to make a rename fail for the superuser as well.
std::string failing_mv(const Layout& l, std::string_view fail_moves) {
  const fs::path bin = l.t.path() / "fakebin";
  // Each mv is a new process, so the number of the move is kept in a file. The spaces around list
  // and number make whole words match: with "2 3", the third move looks for " 3 " in " 2 3 " and
  // exits 1.
  put(bin / "mv",
      "#!/bin/sh\n"
      "n=$(($(cat '" +
          (bin / "count").string() +
          "' 2>/dev/null || echo 0) + 1))\n"
          "echo $n > '" +
          (bin / "count").string() +
          "'\n"
          "case \" " +
          std::string(fail_moves) +
          " \" in *\" $n \"*) exit 1;; esac\n"
          "exec /bin/mv \"$@\"\n",
      true);
  return bin.string() + ":/usr/bin:/bin";
}

TEST(HandOver, PutsTheOldFolderBackWhenTheNewCannotMove) {
  Layout l;
  int code = -1;
  // Move 1 takes the old app to the backup, move 2 brings in the new one, and move 3 puts the old
  // one back. Failing only move 2 therefore ends with 0.1.0 in place.
  EXPECT_EQ(run_script(l, gone_pid(), failing_mv(l, "2"), "0", &code),
            "could not move the new app; the old one is back\n");
  EXPECT_EQ(code, 1);
  EXPECT_NE(slurp(l.target / "release.json").find("0.1.0"), std::string::npos);
}

TEST(HandOver, SaysWhereTheOldFolderIsWhenItCannotBePutBack) {
  Layout l;
  int code = -1;
  EXPECT_EQ(run_script(l, gone_pid(), failing_mv(l, "2 3"), "0", &code),
            "could not move the new app, nor put the old one back; it is kept at " +
                l.backup.string() + "\n");
  EXPECT_EQ(code, 1);
  EXPECT_NE(slurp(l.backup / "release.json").find("0.1.0"), std::string::npos);
}

TEST(HandOver, OldFolderThatCannotMoveStaysInPlace) {
  Layout l;
  int code = -1;
  EXPECT_EQ(run_script(l, gone_pid(), failing_mv(l, "1"), "0", &code),
            "could not move the old app\n");
  EXPECT_EQ(code, 1);
  // When move 1 fails nothing else is tried, so both folders are still where they were.
  EXPECT_TRUE(fs::exists(l.staged));
  EXPECT_NE(slurp(l.target / "release.json").find("0.1.0"), std::string::npos);
}

}  // namespace
}  // namespace tarv::platform::updates
