// Turn steps from agent states, and the worker recording real snapshots.

#include "tarv/files/snapshot_worker.hpp"

#include <condition_variable>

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
  bool wait_for_change(std::chrono::milliseconds wait) override {
    std::unique_lock lock(m);
    const bool got = cv.wait_for(lock, wait, [&] { return changed || stopping; });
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
    return states;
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

}  // namespace
}  // namespace tarv::files
