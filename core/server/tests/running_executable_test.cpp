// Runtime mode, flat runtime copies, the image of running processes and the
// status report's count of holders that run an outdated image. Processes
// are real: a copy of a small program started from a temporary folder,
// then replaced or removed under it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "service/core_status.hpp"
#include "service/running_executable.hpp"
#include "tarv/holder/files.hpp"
#include "tarv/platform/process_identity.hpp"

namespace tarv::server {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using image::Health;
using image::SourceMatch;

// Gives each test its own folder and ends the processes started in it. The aliases below reuse it
// under other names, which become the suite names in the test output.
class ExecutableFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/tarv-image-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    // The system reports a running image by its resolved path. If /tmp were a symbolic link, an
    // unresolved dir would not equal that path in run_copy or in the tests.
    dir = fs::canonical(pattern);
  }
  void TearDown() override {
    // Killing alone leaves a zombie, so each child is also waited for. The folder goes last, when
    // nothing runs from it any more.
    for (pid_t pid : children) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    fs::remove_all(dir);
  }
  static void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary and closes at the end of this statement, so the text can be read
    // back as soon as write returns.
    std::ofstream(p) << text;
  }
  // Starts a copy of sleep from `path`; waits until it runs that file.
  pid_t run_copy(const fs::path& path) {
    fs::create_directories(path.parent_path());
    fs::copy_file("/bin/sleep", path, fs::copy_options::overwrite_existing);
    // Until execl succeeds the child still shows the test program as its image. The loop below
    // therefore waits for the path to change, for at most 300 rounds of 10 ms, about 3 seconds,
    // and then returns the pid either way.
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl(path.c_str(), "sleep", "600", static_cast<char*>(nullptr));
      // Reached only if execl fails. _exit skips the exit handlers and buffered output that the
      // child copied from the test process.
      _exit(127);
    }
    children.push_back(pid);
    for (int i = 0; i < 300; ++i) {
      auto seen = image::running_executable(pid);
      if (seen && *seen == path) break;
      std::this_thread::sleep_for(10ms);
    }
    return pid;
  }
  fs::path dir;
  std::vector<pid_t> children;
};

using RuntimeMode = ExecutableFolder;

// A flat slot is recognised by its path alone: a parent named "runtime" and a folder "core-"
// followed by at least one hex digit in either case. So "core-0a1F" counts, while "core-" and
// "core-xyz" do not. Otherwise a manifest beside the executable decides.
TEST_F(RuntimeMode, FlatSlotsPackageManifestsAndDevelopment) {
  write(dir / "pkg/package-manifest.json", "{}");
  fs::create_directories(dir / "plain");
  // A directory with the manifest's name is not a manifest, so this folder stays "development".
  fs::create_directories(dir / "pkg-dir/package-manifest.json");
  struct Row {
    fs::path executable;
    std::string mode;
  };
  const Row rows[] = {
      {dir / "runtime/core-0a1F/tarv-core", "external_runtime"},
      {dir / "runtime/core-/tarv-core", "development"},
      {dir / "runtime/core-xyz/tarv-core", "development"},
      {dir / "other/core-0a1f/tarv-core", "development"},
      {dir / "pkg/tarv-core", "in_bundle"},
      {dir / "pkg-dir/tarv-core", "development"},
      {dir / "plain/tarv-core", "development"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(image::runtime_mode(row.executable), row.mode) << row.executable;
}

TEST_F(RuntimeMode, AFlatCopyMatchesItsSourceUntilTheSourceChanges) {
  write(dir / "app/tarv-core", "service build 1");
  auto key = image::flat_runtime_key(dir / "app/tarv-core");
  ASSERT_TRUE(key) << key.error().chain();
  EXPECT_EQ(key->size(), 16u);
  // The slot's name carries the key of the source it was copied from. Matching computes the key
  // again from the source named in host-source.txt, so a later change there shows up as a
  // difference.
  const fs::path slot = dir / "runtime" / ("core-" + *key);
  write(slot / "tarv-core", "service build 1");
  // The spaces and the newline around the path are deliberate: the reader has to trim them to find
  // the source.
  write(slot / "host-source.txt", "  " + (dir / "app/tarv-core").string() + "\n");
  EXPECT_EQ(image::runtime_source_matches(slot / "tarv-core"), SourceMatch::matches);
  // A hook emitter beside the source takes part in the key.
  write(dir / "app/TARVHookEmitter", "emitter");
  EXPECT_EQ(image::runtime_source_matches(slot / "tarv-core"), SourceMatch::differs);
  // Taking the emitter away brings back the first key, so the next difference comes from the
  // changed service file alone.
  fs::remove(dir / "app/TARVHookEmitter");
  write(dir / "app/tarv-core", "service build 2");
  EXPECT_EQ(image::runtime_source_matches(slot / "tarv-core"), SourceMatch::differs);
  // With the note gone the folder is still a flat slot, so the answer is "differs". An executable
  // outside such a slot gives "not_applicable" instead.
  fs::remove(slot / "host-source.txt");
  EXPECT_EQ(image::runtime_source_matches(slot / "tarv-core"), SourceMatch::differs);
  EXPECT_EQ(image::runtime_source_matches(dir / "app/tarv-core"), SourceMatch::not_applicable);
  auto missing = image::flat_runtime_key(dir / "nowhere/tarv-core");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("Cannot open runtime file "));
}

// The rows fix the order of the checks. A trash folder wins over the " (deleted)" suffix, that
// suffix wins over a source that differs, and a differing source alone only makes the image stale.
// A folder merely called "Trash", as in /opt/Trash, is not a trash folder.
TEST(ImageLink, DeletedTrashedAndOutdatedImages) {
  // The home trash row is built from HOME. XDG_DATA_HOME could place that trash elsewhere, so it
  // is cleared for the rest of the test process.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/root";
  ::unsetenv("XDG_DATA_HOME");
  struct Row {
    std::string link;
    SourceMatch match;
    Health health;
  };
  const Row rows[] = {
      {"/opt/tarv/tarv-core", SourceMatch::not_applicable, {"intact", std::nullopt}},
      {"/opt/tarv/tarv-core", SourceMatch::matches, {"intact", std::nullopt}},
      {"/opt/tarv/tarv-core", SourceMatch::differs, {"stale", std::string(image::update_message)}},
      {"/opt/tarv/tarv-core (deleted)",
       SourceMatch::differs,
       {"severed", std::string(image::overwritten_message)}},
      {home + "/.local/share/Trash/files/tarv/tarv-core",
       SourceMatch::matches,
       {"severed", std::string(image::trash_message)}},
      {"/media/usb/.Trash-1000/files/tarv-core (deleted)",
       SourceMatch::not_applicable,
       {"severed", std::string(image::trash_message)}},
      {"/opt/Trash/tarv-core", SourceMatch::not_applicable, {"intact", std::nullopt}},
  };
  for (const auto& row : rows)
    EXPECT_EQ(image::classify_link(row.link, row.match), row.health) << row.link;
}

using ProcessImage = ExecutableFolder;

TEST_F(ProcessImage, ARunningServiceIsIntactUntilItsFileIsReplaced) {
  const fs::path exe = dir / "bin/tarv-core";
  const pid_t pid = run_copy(exe);
  EXPECT_EQ(image::inspect_core_image_health(pid, exe), (Health{"intact", std::nullopt}));
  // A new build written over the old path: the process keeps the old one.
  fs::remove(exe);
  // The old file is removed first because Linux refuses to write into an executable that is
  // running. The copy is thus a different file under the same path, and a check that the path
  // exists would not notice the change.
  fs::copy_file("/bin/sleep", exe);
  EXPECT_EQ(image::inspect_core_image_health(pid, exe),
            (Health{"severed", std::string(image::overwritten_message)}));
  // Without a readable process the file decides.
  EXPECT_EQ(image::inspect_core_image_health(0, exe), (Health{"intact", std::nullopt}));
  // With neither a process nor a file left, the result is severed with the message for a missing
  // file.
  fs::remove(exe);
  EXPECT_EQ(image::inspect_core_image_health(0, exe),
            (Health{"severed", std::string(image::missing_message)}));
}

TEST_F(ProcessImage, HoldersOfAReplacedImageOrAnotherPackageAreStale) {
  const fs::path current = dir / "bin/tarv-core";
  const pid_t same = run_copy(current);
  EXPECT_FALSE(image::is_holder_stale(same, current));
  // Pid 0 stands for no readable process, and an unreadable holder is not called stale.
  EXPECT_FALSE(image::is_holder_stale(0, current));

  const fs::path old_build = dir / "old/tarv-core";
  const pid_t replaced = run_copy(old_build);
  fs::remove(old_build);
  EXPECT_TRUE(image::is_holder_stale(replaced, current));

  write(dir / "pkg/package-manifest.json", "{}");
  // This holder's file is intact, yet it is stale for a service outside the package and current
  // for the service inside it.
  const pid_t packaged = run_copy(dir / "pkg/tarv-core");
  EXPECT_TRUE(image::is_holder_stale(packaged, current));
  EXPECT_FALSE(image::is_holder_stale(packaged, dir / "pkg/tarv-core"));
}

using Status = ExecutableFolder;

// Session and launch ids are tied by the "s-" prefix, which write_owner repeats so that the owner
// file fits the session.
domain::Session live(std::string launch_id, bool can_resume = false,
                     domain::LaunchPhase phase = domain::LaunchPhase::Running) {
  domain::Session s;
  s.session_id = "s-" + launch_id;
  s.launch_id = std::move(launch_id);
  s.phase = phase;
  s.details.can_resume = can_resume;
  return s;
}

// Stores the owner file where core_status looks for it, next to the launch's ready file. A null
// identity describes a launch whose holder is not known.
void write_owner(const fs::path& data_dir, const std::string& launch_id,
                 std::optional<holder::ProcessIdentity> identity) {
  holder::Owner owner;
  owner.host_id = "h";
  owner.session_id = "s-" + launch_id;
  owner.launch_id = launch_id;
  owner.auth_token = "t";
  owner.holder = std::move(identity);
  const auto path = holder::sibling(holder::paths(data_dir.string(), launch_id).ready, "owner");
  std::ofstream(path) << holder::write_owner(owner);
}

TEST_F(Status, CountsLiveSessionsAndOnlyHoldersThatRunAnOutdatedImage) {
  const fs::path service = dir / "bin/tarv-core";
  const pid_t self = run_copy(service);

  // Empty store.
  auto empty = core_status({}, dir, service, self);
  EXPECT_EQ(empty.version, "0.1.0");
  EXPECT_EQ(empty.executable, service.string());
  EXPECT_EQ(empty.runtime_mode, "development");
  EXPECT_EQ(empty.image_health, "intact");
  EXPECT_FALSE(empty.image_detail);
  EXPECT_EQ(empty.live_sessions, 0u);
  EXPECT_EQ(empty.stale_holders, 0u);

  const pid_t current = run_copy(dir / "bin2/tarv-core");
  const pid_t outdated = run_copy(dir / "old/tarv-core");
  fs::remove(dir / "old/tarv-core");
  // The start key is read together with the pid, so the owner file names this very process and not
  // just its number. The process must be running, as the result is used without a check.
  auto identity = [](pid_t pid) {
    auto id = platform::process_identity(static_cast<std::uint32_t>(pid));
    return holder::ProcessIdentity{id->pid, id->start_key};
  };
  write_owner(dir, "current", identity(current));
  write_owner(dir, "outdated", identity(outdated));
  // Same pid as the outdated holder but another start key, as after the system gave the number to
  // a new process. It must not be counted, although the image behind that pid is outdated.
  write_owner(dir, "reused", holder::ProcessIdentity{static_cast<std::uint32_t>(outdated), "1:2"});
  write_owner(dir, "no-holder", std::nullopt);
  // "missing" has no owner file at all.
  const std::vector<domain::Session> sessions = {
      live("current", true),   live("outdated"), live("reused"),
      live("no-holder", true), live("missing"),  live("ended", true, domain::LaunchPhase::Exited)};
  // Of six sessions the exited one is left out, which gives 5 live. "current" and "no-holder" are
  // the 2 resumable ones, as "ended" no longer counts. Only "outdated" has both a matching
  // identity and a removed image; "current" runs from another folder, which alone does not make it
  // stale.
  auto report = core_status(sessions, dir, service, self);
  EXPECT_EQ(report.live_sessions, 5u);
  EXPECT_EQ(report.resumable_live_sessions, 2u);
  EXPECT_EQ(report.stale_holder_launches, std::vector<std::string>{"outdated"});
  EXPECT_EQ(report.stale_holders, 1u);
}

}  // namespace
}  // namespace tarv::server
