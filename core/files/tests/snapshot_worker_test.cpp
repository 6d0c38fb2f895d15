// Turn steps from agent states, and the worker recording real snapshots.

#include "tarv/files/snapshot_worker.hpp"

#include <condition_variable>
#include <functional>

#include "scratch.hpp"

namespace tarv::files {
namespace {

using domain::AgentState;
using domain::LaunchPhase;
using testing::Scratch;

TurnState st(std::string id, LaunchPhase p, AgentState a) { return {std::move(id), "/p", p, a}; }

std::vector<std::string> names(const std::vector<TurnStep>& steps) {
  std::vector<std::string> out;
  for (const auto& s : steps) out.push_back(s.launch_id + ":" + step_name(s.step));
  return out;
}

TEST(TurnSteps, TransitionsTable) {
  TurnMemory m;
  using V = std::vector<std::string>;
  // Sessions already running at start produce nothing.
  EXPECT_EQ(names(steps_from_states(m, {st("a", LaunchPhase::Running, AgentState::Running)}, true)),
            V{});
  // A new live and busy launch: Start then Begin; an exited one nothing.
  EXPECT_EQ(names(steps_from_states(m,
                                    {st("a", LaunchPhase::Running, AgentState::Running),
                                     st("b", LaunchPhase::Running, AgentState::Submitted),
                                     st("c", LaunchPhase::Exited, AgentState::Running)},
                                    false)),
            (V{"b:Start", "b:Begin"}));
  // Busy to busy: nothing; waiting to completed: End; idle to busy: Begin.
  EXPECT_EQ(names(steps_from_states(m,
                                    {st("a", LaunchPhase::Running, AgentState::Waiting),
                                     st("b", LaunchPhase::Running, AgentState::Completed),
                                     st("c", LaunchPhase::Exited, AgentState::Completed)},
                                    false)),
            (V{"b:End", "c:End"}));
  // A missing launch is forgotten; a replacement starts.
  EXPECT_EQ(names(steps_from_states(m,
                                    {st("b", LaunchPhase::Running, AgentState::Running),
                                     st("d", LaunchPhase::Starting, AgentState::Unknown)},
                                    false)),
            (V{"b:Begin", "d:Start", "a:Forget", "c:Forget"}));
  // A launch seen while it is still starting is captured at once too.
  EXPECT_EQ(names(steps_from_states(m,
                                    {st("b", LaunchPhase::Running, AgentState::Running),
                                     st("d", LaunchPhase::Running, AgentState::Submitted),
                                     st("e", LaunchPhase::Starting, AgentState::Unknown)},
                                    false)),
            (V{"d:Begin", "e:Start"}));
  // One that ended changes nothing until it is gone.
  EXPECT_EQ(names(steps_from_states(m,
                                    {st("b", LaunchPhase::Running, AgentState::Running),
                                     st("d", LaunchPhase::Running, AgentState::Submitted),
                                     st("e", LaunchPhase::Exited, AgentState::Unknown)},
                                    false)),
            V{});
  EXPECT_EQ(
      names(steps_from_states(m, {st("b", LaunchPhase::Running, AgentState::Running)}, false)),
      (V{"d:Forget", "e:Forget"}));
}

class FakeStore : public TurnStateSource {
 public:
  bool subscribe() override { return true; }
  // A wait with a deadline ends at once: the tests do not sit out the
  // worker's retry interval.
  bool wait_for_change(std::optional<std::chrono::milliseconds> wait) override {
    std::unique_lock lock(m);
    waits.push_back(wait);
    cv.notify_all();
    const bool got = cv.wait_for(lock, wait ? std::chrono::milliseconds(0) : std::chrono::hours(1),
                                 [&] { return changed || stopping; });
    changed = false;
    return got;
  }
  void interrupt() override {
    std::lock_guard lock(m);
    stopping = true;
    cv.notify_all();
  }
  Outcome<std::vector<TurnState>> unarchived_turn_states() override {
    std::lock_guard lock(m);
    ++reads;
    cv.notify_all();
    if (failing_reads > 0) {
      --failing_reads;
      return fail("store busy");
    }
    return states;
  }
  void wait_waits(std::size_t n) {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return waits.size() >= n; });
  }
  void wait_reads(int n) {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return reads >= n; });
  }
  void set(std::vector<TurnState> s) {
    std::unique_lock lock(m);
    states = std::move(s);
    changed = true;
    const int target = reads + 1;
    cv.notify_all();
    cv.wait(lock, [&] { return reads >= target; });
  }
  std::mutex m;
  std::condition_variable cv;
  std::vector<TurnState> states;
  bool changed = false;
  bool stopping = false;
  int reads = 0;
  int failing_reads = 0;
  std::vector<std::optional<std::chrono::milliseconds>> waits;
};

TEST(SnapshotWorkerTest, RecordsBaseAndEndOfATurn) {
  Scratch project;
  Scratch data;
  project.write("a.txt", "before\n");
  SnapshotStores stores(data.root());
  FakeStore source;
  const auto store = stores.store(project.str());
  // Seen idle on the first pass, so only Begin and End follow (a Start
  // would race the End, as steps of a launch run unordered).
  source.states = {{"L1", project.str(), LaunchPhase::Running, AgentState::Unknown}};
  {
    SnapshotWorker worker(stores, source);
    source.wait_reads(1);  // the first pass saw the launch idle
    source.set({{"L1", project.str(), LaunchPhase::Running, AgentState::Running}});
    for (int i = 0; i < 1000 && !stores.base(store, "L1"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(stores.base(store, "L1"));
    project.write("a.txt", "after\n");
    source.set({{"L1", project.str(), LaunchPhase::Running, AgentState::Completed}});
    std::optional<std::string> end;
    for (int i = 0; i < 1000; ++i) {
      end = stores.resolve(store, "L1", "end");
      if (end && end != stores.base(store, "L1")) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(end, stores.base(store, "L1"));
    source.set({});
    for (int i = 0; i < 1000 && std::filesystem::exists(store); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(std::filesystem::exists(store));
  }
}

// Every change of the store is broadcast, so a worker whose read succeeded
// sleeps until the next one: an idle service is not woken to read again.
TEST(SnapshotWorkerTest, AQuietStoreIsNotReadAgain) {
  Scratch data;
  SnapshotStores stores(data.root());
  FakeStore source;
  SnapshotWorker worker(stores, source);
  source.wait_waits(1);
  std::lock_guard lock(source.m);
  EXPECT_EQ(source.reads, 1);
  EXPECT_EQ(source.waits.front(), std::nullopt);
}

// A failed read has no broadcast to wait for: it is tried again after a
// while, and the read that succeeds then is not a first pass.
TEST(SnapshotWorkerTest, AFailedReadIsTriedAgainWithoutAChange) {
  Scratch project;
  Scratch data;
  SnapshotStores stores(data.root());
  FakeStore source;
  source.failing_reads = 2;
  source.states = {{"L1", project.str(), LaunchPhase::Running, AgentState::Unknown}};
  const auto store = stores.store(project.str());
  SnapshotWorker worker(stores, source);
  source.wait_waits(3);
  {
    std::lock_guard lock(source.m);
    EXPECT_EQ(source.reads, 3);
    ASSERT_EQ(source.waits.size(), 3u);
    EXPECT_NE(source.waits[0], std::nullopt);
    EXPECT_NE(source.waits[1], std::nullopt);
    EXPECT_EQ(source.waits[2], std::nullopt);
  }
  // The launch was first seen by the third read, which was not the first
  // pass: it was captured as new.
  for (int i = 0; i < 1000 && !stores.resolve(store, "L1", "end"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(stores.resolve(store, "L1", "end"));
}

// A launch that has just become live is captured a moment later, after
// its program's start-up: an hour here, so only what ends the wait early
// can show its capture.
constexpr auto kNever = std::chrono::hours(1);

bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

TEST(SnapshotWorkerTest, ATurnOfANewLaunchTakesItsWaitingStartFirst) {
  Scratch project;
  Scratch data;
  project.write("a.txt", "at the start\n");
  SnapshotStores stores(data.root());
  FakeStore source;
  const auto store = stores.store(project.str());
  SnapshotWorker worker(stores, source, kNever);
  source.wait_reads(1);
  source.set({{"L1", project.str(), LaunchPhase::Running, AgentState::Unknown}});
  source.set({{"L1", project.str(), LaunchPhase::Running, AgentState::Running}});
  // The turn's base is the Start's capture, whichever of the two ran first.
  EXPECT_TRUE(eventually([&] { return stores.resolve(store, "L1", "end").has_value(); }));
  EXPECT_TRUE(eventually([&] { return stores.base(store, "L1").has_value(); }));
}

TEST(SnapshotWorkerTest, AWaitingStartIsDroppedWithItsLaunchOrTakenAtTheStop) {
  struct Case {
    bool forgotten;
    bool captured;
  };
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    Scratch project;
    Scratch data;
    project.write("a.txt", "content\n");
    SnapshotStores stores(data.root());
    FakeStore source;
    const auto store = stores.store(project.str());
    {
      SnapshotWorker worker(stores, source, kNever);
      source.wait_reads(1);
      source.set({{"L1", project.str(), LaunchPhase::Running, AgentState::Unknown}});
      if (c.forgotten) source.set({});
      // The last pass's steps are started before the worker waits again.
      source.wait_waits(c.forgotten ? 3 : 2);
    }
    EXPECT_EQ(stores.resolve(store, "L1", "end").has_value(), c.captured) << c.forgotten;
  }
}

}  // namespace
}  // namespace tarv::files
