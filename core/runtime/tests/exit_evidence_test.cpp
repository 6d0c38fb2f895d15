// What the runtime proves about launches it holds no relay for: a launch
// of an earlier boot, a launch whose holder was never created, and a
// launch still starting, whose files must stay; and the ended relays it
// keeps so that viewers still see a finished launch's last screen.

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tarv/holder/files.hpp"
#include "tarv/json/json.hpp"
#include "tarv/repository/repository.hpp"
#include "tarv/runtime/holder_runtime.hpp"
#include "tarv/terminal/terminal.hpp"

namespace tarv::runtime {
namespace {

constexpr std::string_view boot_a = "0b7c3f52-4a8e-4c1d-9a55-1f2e3d4c5b6a";
constexpr std::string_view boot_b = "5e0a9d7c-2b4f-4e6a-8c1d-7f6e5d4c3b2a";

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarv-runtime-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A store whose machine boot id the test chooses, reopened as a restarted
// service would open it (live launches then read as unknown).
struct Host {
  TempDir dir;
  std::shared_ptr<std::optional<std::string>> boot =
      std::make_shared<std::optional<std::string>>(std::string(boot_a));
  std::shared_ptr<repository::Repository> repo;

  Host() { reopen(); }
  void reopen() {
    repo.reset();
    repository::Environment env;
    env.boot_id = [b = boot] { return *b; };
    auto opened = repository::Repository::open(dir.path(), std::move(env));
    ASSERT_TRUE(opened) << opened.error().message();
    repo = *opened;
  }
  domain::Session launch(std::string request_id) {
    protocol::OpenParams open;
    open.caller_id = "test";
    open.request_id = std::move(request_id);
    open.cwd = "/tmp";
    open.executable = "/bin/sh";
    auto prepared = repo->prepare_launch_operation("session.open", json::to_value(open), open);
    EXPECT_TRUE(prepared && prepared->session());
    return *prepared->session();
  }
  std::optional<domain::PhysicalEndReason> end_of(const domain::Session& s) {
    auto now = repo->session(s.launch_id);
    if (!now || !now->details.physical_end) return std::nullopt;
    return now->details.physical_end->reason;
  }
};

TEST(ExitEvidence, AStartingLaunchKeepsItsFiles) {
  Host host;
  const auto starting = host.launch("r1");
  auto runtime = holder_session_runtime(host.dir.path(), host.repo);
  auto r = runtime->check_cache_removal(starting.launch_id);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "physical_execution_not_confirmed_exited");
  EXPECT_EQ(host.end_of(starting), std::nullopt);
}

TEST(ExitEvidence, ALaunchWithoutAnyFileNeverStarted) {
  for (const bool through_recovery : {false, true}) {
    Host host;
    const auto launch = host.launch("r1");
    const auto logged = host.launch("r2");
    host.reopen();
    // A log file means a holder was started for that launch.
    std::ofstream(
        holder::sibling(holder::paths(host.dir.path().string(), logged.launch_id).ready, "log"));
    auto runtime = holder_session_runtime(host.dir.path(), host.repo);
    if (through_recovery) {
      runtime->recover(*host.repo->session(launch.launch_id), false);
      runtime->recover(*host.repo->session(logged.launch_id), false);
    } else {
      EXPECT_TRUE(runtime->check_cache_removal(launch.launch_id));
      EXPECT_FALSE(runtime->check_cache_removal(logged.launch_id));
    }
    EXPECT_EQ(host.end_of(launch), domain::PhysicalEndReason::StartFailed) << through_recovery;
    EXPECT_EQ(host.end_of(logged), std::nullopt) << through_recovery;
    EXPECT_EQ(host.repo->session(launch.launch_id)->phase, domain::LaunchPhase::Exited);
  }
}

TEST(ExitEvidence, ALaunchOfAnEarlierBootEnded) {
  Host host;
  const auto recorded = host.launch("r1");
  *host.boot = std::nullopt;
  const auto unrecorded = host.launch("r2");
  // Both leave a log, so only the boot can prove their end.
  for (const auto& s : {recorded, unrecorded})
    std::ofstream(
        holder::sibling(holder::paths(host.dir.path().string(), s.launch_id).ready, "log"));
  *host.boot = std::string(boot_b);
  host.reopen();
  auto runtime = holder_session_runtime(host.dir.path(), host.repo);
  runtime->recover(*host.repo->session(recorded.launch_id), false);
  EXPECT_EQ(host.end_of(recorded), domain::PhysicalEndReason::HostReboot);
  EXPECT_FALSE(runtime->check_cache_removal(unrecorded.launch_id));
  EXPECT_EQ(host.end_of(unrecorded), std::nullopt);
}

// A viewer's connection whose stream queue stays full: the viewer is still
// reading what it was sent.
class BusyViewer final : public server::ViewerOut {
 public:
  Slot offer_stream(protocol::Frame&) override { return Slot::full; }
  server::Result<void> control(protocol::Frame) override { return {}; }
  bool closed() const override { return false; }
};

// The files a holder leaves when its program has ended: its spec and its
// exit record with the final screen, `text` printed on it.
void write_finished_launch(const Host& host, const domain::Session& s, std::string_view text) {
  const auto p = holder::paths(host.dir.path().string(), s.launch_id);
  holder::Spec spec;
  spec.host_id = host.repo->host_id();
  spec.session_id = s.session_id;
  spec.launch_id = s.launch_id;
  spec.auth_token = "0123456789abcdef0123456789abcdef";
  spec.endpoint = p.socket;
  spec.ready = p.ready;
  spec.cwd = s.cwd;
  spec.executable = s.executable;
  holder::Welcome exit;
  exit.host_id = spec.host_id;
  exit.session_id = s.session_id;
  exit.launch_id = s.launch_id;
  exit.auth_token = spec.auth_token;
  exit.pid = 4242;
  exit.holder_pid = 4241;
  exit.cols = 80;
  exit.rows = 10;
  exit.sequence = 1;
  exit.exit_code = 0;
  exit.exited = true;
  auto terminal = terminal::Terminal::new_with_facts(exit.cols, exit.rows, exit.facts);
  ASSERT_TRUE(terminal);
  ASSERT_TRUE(terminal->write(text));
  auto snapshot = terminal->snapshot();
  ASSERT_TRUE(snapshot);
  exit.snapshot_bytes = snapshot->size();
  exit.snapshot_sha256 = holder::sha256_hex(*snapshot);
  std::ofstream(p.spec) << holder::write_spec(spec);
  std::ofstream(holder::sibling(p.ready, "exit.json")) << holder::write_welcome(exit);
  std::ofstream(holder::sibling(p.ready, "vt"), std::ios::binary) << *snapshot;
}

// Launches whose holders ended while no service ran, their ends settled
// from the exit records they left.
std::vector<std::string> finished_launches(Host& host, std::size_t n) {
  std::vector<domain::Session> made;
  for (std::size_t i = 0; i < n; ++i) {
    made.push_back(host.launch("r" + std::to_string(i)));
    write_finished_launch(host, made.back(), "screen of " + made.back().launch_id);
  }
  host.reopen();
  auto runtime = holder_session_runtime(host.dir.path(), host.repo);
  std::vector<std::string> ids;
  for (const auto& s : made) {
    EXPECT_TRUE(runtime->check_cache_removal(s.launch_id));
    ids.push_back(s.launch_id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The ended relays kept for viewers: up to 64 that nothing holds, and
// every one somebody still holds or watches, however many there are. The
// surplus goes in the order of the launch ids.
TEST(EndedRelays, AreKeptForTheirViewersUpToTheBound) {
  enum class Hold { none, reference, viewer };
  struct Case {
    std::string name;
    std::size_t launches;
    Hold first;  // how the first launch's relay is held
    std::vector<std::size_t> pruned;
  };
  const Case cases[] = {
      {"the 65th drops the first", 65, Hold::none, {0}},
      {"a held relay does not count", 65, Hold::reference, {}},
      {"a held relay stays", 66, Hold::reference, {1}},
      {"a watched relay stays", 66, Hold::viewer, {1}},
      {"66 drop two", 66, Hold::none, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host host;
    const auto ids = finished_launches(host, c.launches);
    auto runtime = holder_session_runtime(host.dir.path(), host.repo);
    std::vector<std::weak_ptr<server::LiveRelay>> relays;
    std::shared_ptr<server::LiveRelay> held;
    for (const auto& id : ids) {
      auto live = runtime->live(id);
      ASSERT_TRUE(live) << live.error().chain();
      relays.push_back(*live);
      if (relays.size() == 1 && c.first != Hold::none) held = *live;
      if (relays.size() == 1 && c.first == Hold::viewer) {
        // An observer still reading the final screen.
        protocol::AttachParams params;
        params.launch_id = id;
        params.observe = true;
        ASSERT_TRUE(held->attach("viewer", 1, params, std::make_shared<BusyViewer>(),
                                 json::Value(1), server::LiveRelay::viewer_budget, false));
        EXPECT_TRUE(held->has_viewer("viewer"));
      }
    }
    // A watched relay is kept for its viewer even when nothing else holds
    // it.
    if (c.first == Hold::viewer) held.reset();
    runtime->prune_exited();
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const bool pruned = std::ranges::find(c.pruned, i) != c.pruned.end();
      EXPECT_EQ(relays[i].expired(), pruned) << i;
      // A kept relay is what a later viewer gets again.
      if (!pruned) {
        auto again = runtime->live(ids[i]);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, relays[i].lock()) << i;
      }
    }
  }
}

TEST(EndedRelays, AFinishedScreenComesBackAfterItsRelayWasPruned) {
  Host host;
  const auto ids = finished_launches(host, 65);
  auto runtime = holder_session_runtime(host.dir.path(), host.repo);
  for (const auto& id : ids) ASSERT_TRUE(runtime->live(id));
  runtime->prune_exited();
  auto text = runtime->terminal_text(ids[0]);
  EXPECT_FALSE(text);
  auto again = runtime->live(ids[0]);
  ASSERT_TRUE(again) << again.error().chain();
  text = runtime->terminal_text(ids[0]);
  ASSERT_TRUE(text) << text.error().chain();
  EXPECT_NE(text->text.find("screen of " + ids[0]), std::string::npos) << text->text;
}

TEST(EndedRelays, AViewerOfALaunchTheStoreCannotReadIsRefused) {
  Host host;
  auto runtime = holder_session_runtime(host.dir.path(), host.repo);
  auto live = runtime->live("0d9d1f5e-3b7a-4c2e-9f10-8a7b6c5d4e3f");
  ASSERT_FALSE(live);
  EXPECT_EQ(live.error().message, "launch_not_attached: physical execution unavailable");
  ASSERT_FALSE(live.error().causes.empty());
}

}  // namespace
}  // namespace tarv::runtime
