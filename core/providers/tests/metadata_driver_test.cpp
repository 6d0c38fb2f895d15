// The metadata driver: titles of live codex sessions read through fake
// codex app servers (or a scripted reader) and given to a real or a
// recording store; pacing, rotation past the per-pass limit, cancellation
// and stopping.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "tarv/json/json.hpp"
#include "tarv/providers/catalog.hpp"
#include "tarv/providers/metadata_driver.hpp"
#include "tarv/providers/store_bridge.hpp"
#include "tarv/repository/repository.hpp"
#include "temp_dir.hpp"

namespace tarv::providers {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;
using Clock = std::chrono::steady_clock;

// Polls `done` every 5 ms for at most `limit`.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = 5000ms) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

// A codex program whose app server writes its pid to `pid_file`, answers
// the handshake, then answers "thread/read" with `thread` (or nothing).
fs::path fake_codex(const fs::path& dir, const std::string& thread) {
  const fs::path p = dir / "codex";
  testing::write_text(
      p,
      "#!/bin/sh\n"
      "[ \"$1 $2\" = 'app-server --stdio' ] || exit 9\n"
      "echo $$ > '" +
          (dir / "pid").string() +
          "'\n"
          "read line; echo '{\"id\":1,\"result\":{}}'\n"
          "read line; read line\n" +
          (thread.empty() ? "" : "echo '{\"id\":2,\"result\":{\"thread\":" + thread + "}}'\n") +
          "sleep 30\n");
  ::chmod(p.c_str(), 0755);
  return p;
}

bool process_gone(const fs::path& pid_file) {
  const std::string text = testing::read_text(pid_file);
  if (text.empty()) return false;
  return ::kill(std::stoi(text), 0) != 0 && errno == ESRCH;
}

MetadataTarget target_of(std::string session, std::int64_t trigger = 0) {
  return {session, "l-" + session, "t-" + session, "rev-1", "/tmp", "/usr/bin/codex", trigger};
}

// A store that lists what the test sets and records what it is given.
class RecordingMetadataStore final : public MetadataStore {
 public:
  Result<std::vector<MetadataTarget>> metadata_targets() override {
    std::lock_guard lock(mutex_);
    ++listings_;
    if (listing_failures_ > 0) {
      --listing_failures_;
      return fail("invalid_metadata_trigger");
    }
    return targets_;
  }
  Result<void> ingest_event(const domain::CanonicalEvent& event) override {
    std::lock_guard lock(mutex_);
    if (refusals_ > 0) {
      --refusals_;
      return fail("official_event_admission_denied");
    }
    events_.push_back(event);
    return {};
  }
  // A store made watchable tells the driver of each change of its targets.
  bool watch_changes(std::function<void()> wake) override {
    std::lock_guard lock(mutex_);
    if (!watchable_) return false;
    wake_ = std::move(wake);
    return true;
  }
  void make_watchable() {
    std::lock_guard lock(mutex_);
    watchable_ = true;
  }
  void set_targets(std::vector<MetadataTarget> targets) {
    std::function<void()> wake;
    {
      std::lock_guard lock(mutex_);
      targets_ = std::move(targets);
      wake = wake_;
    }
    if (wake) wake();
  }
  void fail_listings(int n) {
    std::lock_guard lock(mutex_);
    listing_failures_ = n;
  }
  int listings() {
    std::lock_guard lock(mutex_);
    return listings_;
  }
  void refuse_next(int n) {
    std::lock_guard lock(mutex_);
    refusals_ = n;
  }
  std::vector<domain::CanonicalEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<MetadataTarget> targets_;
  std::vector<domain::CanonicalEvent> events_;
  int refusals_ = 0;
  int listing_failures_ = 0;
  int listings_ = 0;
  bool watchable_ = false;
  std::function<void()> wake_;
};

// A scripted reader: records each call's time and session, answers with
// what `answer` gives for the call's index.
class ScriptedReader {
 public:
  using Answer = std::function<Result<std::optional<std::string>>(
      std::size_t index, const MetadataTarget&, const std::atomic<bool>* cancel)>;
  explicit ScriptedReader(Answer answer) : answer_(std::move(answer)) {}
  TitleReader reader() {
    return
        [this](const MetadataTarget& t, const std::atomic<bool>* cancel, const std::atomic<bool>*) {
          std::size_t index;
          {
            std::lock_guard lock(mutex_);
            index = calls_.size();
            calls_.push_back({Clock::now(), t.session_id});
          }
          return answer_(index, t, cancel);
        };
  }
  std::vector<std::pair<Clock::time_point, std::string>> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  Answer answer_;
  std::mutex mutex_;
  std::vector<std::pair<Clock::time_point, std::string>> calls_;
};

Result<std::optional<std::string>> titled(std::size_t, const MetadataTarget& t,
                                          const std::atomic<bool>*) {
  return std::optional<std::string>("title of " + t.session_id);
}

MetadataPacing quick(std::vector<std::chrono::milliseconds> series = {0ms}) {
  MetadataPacing p;
  p.series_delays = std::move(series);
  p.min_gap = 0ms;
  p.busy_sleep = 5ms;
  p.idle_sleep = 10ms;
  p.store_error_sleep = 10ms;
  return p;
}

TEST(MetadataDriver, TheThreadNameBecomesTheSessionsProviderTitle) {
  TempDir dir;
  repository::Environment env;
  fill_store_environment(env);
  fs::create_directories(dir.path() / "data");
  auto opened = repository::Repository::open(dir.path() / "data", env);
  ASSERT_TRUE(opened) << opened.error().message();
  auto repo = *opened;

  const fs::path work = dir.path() / "work";
  fs::create_directories(work);
  const fs::path codex =
      fake_codex(dir.path(), R"({"id":"thread-1","ephemeral":false,"cwd":")" + work.string() +
                                 R"(/.","name":"修复登录页面"})");
  domain::Session session;
  session.session_id = "s1";
  session.launch_id = "l1";
  session.cwd = work.string();
  session.executable = codex.string();
  session.title = "codex";
  session.phase = domain::LaunchPhase::Running;
  session.details.launcher_id = "codex";
  session.details.provider_id = "codex";
  session.details.provider_session_id = "thread-1";
  session.details.integration_revision = integration_revision("codex");
  session.details.integration_enabled = true;
  session.details.verified = true;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / "data" / "sessions.sqlite3").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO sessions(session_id,launch_id,document) VALUES(?1,?2,?3)",
                       -1, &st, nullptr);
    const std::string doc = json::to_text(session);
    sqlite3_bind_text(st, 1, "s1", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, "l1", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 3, doc.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  // Codex's session-start hook settles the thread's identity first.
  MetadataTarget t{"s1",          "l1",           "thread-1", *integration_revision("codex"),
                   work.string(), codex.string(), 0};
  domain::CanonicalEvent started = metadata_event(t, std::nullopt, 1000);
  started.kind = domain::EventKind::session_observed("startup");
  started.session_metadata.reset();
  auto observed = repo->ingest_event_quiet(started, false);
  ASSERT_TRUE(observed) << observed.error().message();
  ASSERT_EQ(repo->metadata_targets()->size(), 1u);

  // Why a title did not arrive, when it did not.
  std::mutex m;
  std::vector<std::string> errors;
  auto read = app_server_title_reader(nullptr);
  class Forwarding final : public MetadataStore {
   public:
    Forwarding(std::shared_ptr<repository::Repository> repo, std::mutex& m,
               std::vector<std::string>& errors)
        : store_(std::move(repo)), m_(m), errors_(errors) {}
    Result<std::vector<MetadataTarget>> metadata_targets() override {
      return store_.metadata_targets();
    }
    Result<void> ingest_event(const domain::CanonicalEvent& event) override {
      auto r = store_.ingest_event(event);
      std::lock_guard lock(m_);
      if (!r) errors_.push_back("store: " + r.error());
      return r;
    }

   private:
    RepositoryMetadataStore store_;
    std::mutex& m_;
    std::vector<std::string>& errors_;
  };
  MetadataDriver driver(
      std::make_shared<Forwarding>(repo, m, errors),
      [&](const MetadataTarget& t, const std::atomic<bool>* cancel, const std::atomic<bool>* stop) {
        auto r = read(t, cancel, stop);
        std::lock_guard lock(m);
        if (!r) errors.push_back("read: " + r.error());
        return r;
      });
  std::optional<std::string> title;
  EXPECT_TRUE(eventually([&] {
    auto s = repo->session_by_id("s1");
    title = s ? s->details.provider_session_title : std::nullopt;
    return title.has_value();
  }));
  EXPECT_EQ(title, "修复登录页面");
  std::lock_guard lock(m);
  EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
  EXPECT_TRUE(eventually([&] { return process_gone(dir.path() / "pid"); }, 2000ms));
}

TEST(MetadataDriver, EventsCarryTheTargetAndTheTitleOrItsClearing) {
  const MetadataTarget t = target_of("s1");
  const auto named = metadata_event(t, std::string("Title"), 1234);
  ASSERT_TRUE(named.validate());
  EXPECT_EQ(named.provider_id, "codex");
  EXPECT_EQ(named.tarv_session_id, "s1");
  EXPECT_EQ(named.launch_id, "l-s1");
  EXPECT_EQ(named.provider_session_id, "t-s1");
  EXPECT_EQ(named.integration_revision, "rev-1");
  EXPECT_EQ(named.occurred_at.ms, 1234);
  EXPECT_FALSE(named.provider_turn_id);
  EXPECT_EQ(named.session_metadata->provider_session_title, domain::TitleMutation::set("Title"));
  EXPECT_FALSE(named.session_metadata->first_request_title_candidate);
  const auto cleared = metadata_event(t, std::nullopt, 1234);
  ASSERT_TRUE(cleared.validate());
  EXPECT_EQ(cleared.session_metadata->provider_session_title, domain::TitleMutation::clear());
  EXPECT_NE(cleared.event_id, named.event_id);
}

TEST(MetadataDriver, EverySessionBeyondThePerPassLimitIsReadInTurn) {
  auto store = std::make_shared<RecordingMetadataStore>();
  std::vector<MetadataTarget> targets;
  for (int i = 0; i < 70; ++i) targets.push_back(target_of("s" + std::to_string(i)));
  store->set_targets(targets);
  ScriptedReader reader(titled);
  MetadataDriver driver(store, reader.reader(), quick());

  std::set<std::string> all;
  for (const auto& t : targets) all.insert(t.session_id);
  std::map<std::string, int> titled_sessions;
  EXPECT_TRUE(eventually([&] {
    titled_sessions.clear();
    for (const auto& e : store->events()) ++titled_sessions[e.tarv_session_id];
    return titled_sessions.size() == all.size();
  }));
  std::this_thread::sleep_for(100ms);  // a series of one read: nobody is read again
  titled_sessions.clear();
  for (const auto& e : store->events()) {
    ++titled_sessions[e.tarv_session_id];
    EXPECT_EQ(e.session_metadata->provider_session_title,
              domain::TitleMutation::set("title of " + e.tarv_session_id));
  }
  for (const auto& session : all) EXPECT_EQ(titled_sessions[session], 1) << session;
}

TEST(MetadataDriver, ASeriesEndsAfterItsReadsAndATriggerChangeStartsANewOne) {
  auto store = std::make_shared<RecordingMetadataStore>();
  store->set_targets({target_of("s1", 1)});
  ScriptedReader reader(titled);
  auto pacing = quick({0ms, 30ms, 60ms});
  pacing.min_gap = 20ms;
  const auto created = Clock::now();
  MetadataDriver driver(store, reader.reader(), pacing);

  EXPECT_TRUE(eventually([&] { return store->events().size() == 3; }));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(store->events().size(), 3u);
  const auto calls = reader.calls();
  ASSERT_EQ(calls.size(), 3u);
  // The series starts no earlier than the driver.
  EXPECT_GE(calls[1].first - created, 30ms);
  EXPECT_GE(calls[2].first - created, 60ms);

  store->set_targets({target_of("s1", 2)});
  EXPECT_TRUE(eventually([&] { return store->events().size() == 6; }));
  // A session that leaves the list is no longer read.
  store->set_targets({});
  std::this_thread::sleep_for(100ms);
  store->set_targets({target_of("s2")});
  EXPECT_TRUE(eventually([&] { return store->events().size() == 9; }));
  for (const auto& [at, session] : reader.calls()) EXPECT_TRUE(session == "s1" || session == "s2");
}

TEST(MetadataDriver, AStoreThatTellsOfChangesIsListedOnlyOnChangesAndWhenAReadFallsDue) {
  auto store = std::make_shared<RecordingMetadataStore>();
  store->make_watchable();
  ScriptedReader reader(titled);
  auto pacing = quick({0ms, 150ms});
  pacing.watched_sleep = 1h;
  MetadataDriver driver(store, reader.reader(), pacing);
  // Nothing to read: the driver sleeps instead of listing on its idle timer.
  ASSERT_TRUE(eventually([&] { return store->listings() >= 1; }));
  std::this_thread::sleep_for(100ms);
  EXPECT_LE(store->listings(), 2);

  // A change wakes it at once; the series' second read wakes it on time.
  const auto changed = Clock::now();
  store->set_targets({target_of("s1", 1)});
  EXPECT_TRUE(eventually([&] { return store->events().size() == 2; }, 3000ms));
  const auto calls = reader.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_LT(calls[0].first - changed, 1000ms);
  // The series is timed from its start, which follows the change (in
  // whole milliseconds): a first read held up by a busy machine leaves
  // less than 150 ms to the second.
  EXPECT_GE(calls[1].first - changed, 149ms);
}

// With no session to read, only a change of the store can bring one: the
// driver does not wake on its longest sleep to list nothing again.
TEST(MetadataDriver, AWatchedStoreWithoutTargetsIsListedOnlyOnAChange) {
  auto store = std::make_shared<RecordingMetadataStore>();
  store->make_watchable();
  ScriptedReader reader(titled);
  auto pacing = quick({0ms});
  pacing.watched_sleep = 10ms;
  MetadataDriver driver(store, reader.reader(), pacing);
  ASSERT_TRUE(eventually([&] { return store->listings() >= 1; }));
  std::this_thread::sleep_for(200ms);
  // Twenty longest sleeps have passed; a listing or two at the start may.
  EXPECT_LE(store->listings(), 2);
  store->set_targets({target_of("s1", 1)});
  EXPECT_TRUE(eventually([&] { return store->events().size() == 1; }, 3000ms));
}

TEST(MetadataDriver, ATriggerChangeCancelsTheReadInFlightWhichGivesNoEvent) {
  auto store = std::make_shared<RecordingMetadataStore>();
  store->set_targets({target_of("s1", 1)});
  std::atomic<bool> first_cancelled{false};
  ScriptedReader reader([&](std::size_t index, const MetadataTarget& t,
                            const std::atomic<bool>* cancel) -> Result<std::optional<std::string>> {
    if (index == 0) {
      if (!eventually([&] { return cancel->load(); })) return fail("never cancelled");
      first_cancelled = true;
      return std::optional<std::string>("stale answer");
    }
    return titled(index, t, cancel);
  });
  MetadataDriver driver(store, reader.reader(), quick());
  ASSERT_TRUE(eventually([&] { return reader.calls().size() == 1; }));
  store->set_targets({target_of("s1", 2)});
  EXPECT_TRUE(eventually([&] { return store->events().size() == 1; }));
  EXPECT_TRUE(first_cancelled);
  std::this_thread::sleep_for(50ms);
  const auto events = store->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].session_metadata->provider_session_title,
            domain::TitleMutation::set("title of s1"));
}

TEST(MetadataDriver, FailuresAndRefusalsBackOffAndASuccessEndsIt) {
  auto store = std::make_shared<RecordingMetadataStore>();
  store->set_targets({target_of("s1")});
  store->refuse_next(1);
  ScriptedReader reader([](std::size_t index, const MetadataTarget& t,
                           const std::atomic<bool>* c) -> Result<std::optional<std::string>> {
    if (index < 2) return fail("metadata_timeout");
    return titled(index, t, c);
  });
  auto pacing = quick();
  pacing.failure_base = 30ms;
  pacing.failure_cap = 120ms;
  pacing.refused_retry = 90ms;
  MetadataDriver driver(store, reader.reader(), pacing);

  EXPECT_TRUE(eventually([&] { return store->events().size() == 1; }));
  const auto calls = reader.calls();
  ASSERT_EQ(calls.size(), 4u);  // two failures, a refused event, the stored one
  // The coordinator's clock is read once per pass, a few milliseconds
  // before a read's answer is taken: allow that much.
  constexpr auto pass = 25ms;
  EXPECT_GE(calls[1].first - calls[0].first, 60ms - pass);   // base × 2
  EXPECT_GE(calls[2].first - calls[1].first, 120ms - pass);  // base × 4, capped
  EXPECT_GE(calls[3].first - calls[2].first, 90ms - pass);   // the store's refusal
}

TEST(MetadataDriver, AStoreThatCannotListItsTargetsIsAskedAgainAfterAPause) {
  auto store = std::make_shared<RecordingMetadataStore>();
  store->set_targets({target_of("s1")});
  store->fail_listings(3);
  std::atomic<bool> gate{false};
  ScriptedReader reader([&](std::size_t index, const MetadataTarget& t,
                            const std::atomic<bool>* c) -> Result<std::optional<std::string>> {
    eventually([&] { return gate.load(); });
    return titled(index, t, c);
  });
  auto pacing = quick();
  pacing.store_error_sleep = 20ms;
  MetadataDriver driver(store, reader.reader(), pacing);
  ASSERT_TRUE(eventually([&] { return reader.calls().size() == 1; }));

  // The store fails while an answer waits to be taken: the coordinator
  // still pauses between attempts instead of spinning on the answer.
  store->fail_listings(1'000'000);
  gate = true;
  std::this_thread::sleep_for(50ms);
  const int before = store->listings();
  std::this_thread::sleep_for(200ms);
  EXPECT_LE(store->listings() - before, 15);
  store->fail_listings(0);
  EXPECT_TRUE(eventually([&] { return store->events().size() == 1; }));
}

TEST(MetadataDriver, AHungAppServerTimesOutAndIsKilled) {
  TempDir dir;
  const fs::path codex = fake_codex(dir.path(), "");
  auto store = std::make_shared<RecordingMetadataStore>();
  MetadataTarget t = target_of("s1");
  t.cwd = dir.path().string();
  t.executable = codex.string();
  store->set_targets({t});
  std::mutex m;
  std::vector<std::string> errors;
  auto real = app_server_title_reader(nullptr);
  TitleReader recording = [&](const MetadataTarget& target, const std::atomic<bool>* cancel,
                              const std::atomic<bool>* stop) {
    auto r = real(target, cancel, stop);
    std::lock_guard lock(m);
    errors.push_back(r ? "" : r.error());
    return r;
  };
  MetadataDriver driver(store, recording);
  EXPECT_TRUE(eventually(
      [&] {
        std::lock_guard lock(m);
        return !errors.empty();
      },
      6000ms));
  std::lock_guard lock(m);
  EXPECT_EQ(errors, std::vector<std::string>{"metadata_timeout"});
  EXPECT_TRUE(process_gone(dir.path() / "pid"));
  EXPECT_TRUE(store->events().empty());
}

TEST(MetadataDriver, StoppingCancelsTheRunningExchangeAndKillsItsServer) {
  TempDir dir;
  const fs::path codex = fake_codex(dir.path(), "");
  auto store = std::make_shared<RecordingMetadataStore>();
  MetadataTarget t = target_of("s1");
  t.cwd = dir.path().string();
  t.executable = codex.string();
  store->set_targets({t});
  std::string error;
  auto real = app_server_title_reader(nullptr);
  std::optional<MetadataDriver> driver;
  driver.emplace(store, [&](const MetadataTarget& target, const std::atomic<bool>* cancel,
                            const std::atomic<bool>* stop) {
    auto r = real(target, cancel, stop);
    error = r ? "" : r.error();
    return r;
  });
  ASSERT_TRUE(eventually([&] { return !testing::read_text(dir.path() / "pid").empty(); }));
  const auto stopping = Clock::now();
  driver.reset();
  EXPECT_LT(Clock::now() - stopping, 1000ms);  // well before the exchange's deadline
  EXPECT_EQ(error, "metadata_cancelled");
  EXPECT_TRUE(process_gone(dir.path() / "pid"));
  EXPECT_TRUE(store->events().empty());
}

}  // namespace
}  // namespace tarv::providers
