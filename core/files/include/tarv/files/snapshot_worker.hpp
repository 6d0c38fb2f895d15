#pragma once
// The turn snapshot worker: watches every unarchived session's agent state
// and records a launch's base when its agent starts working, its end when
// it stops, and forgets a launch's snapshots when the launch goes away.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tarv/domain/agent_state.hpp"
#include "tarv/domain/launch_phase.hpp"
#include "tarv/files/outcome.hpp"
#include "tarv/files/snapshot_stores.hpp"

namespace tarv::files {

// One unarchived session as the session store reports it.
struct TurnState {
  std::string launch_id;
  std::string folder;
  domain::LaunchPhase phase = domain::LaunchPhase::Unknown;
  domain::AgentState agent = domain::AgentState::Unknown;
};

// What the worker needs of the session store.
class TurnStateSource {
 public:
  virtual ~TurnStateSource() = default;
  // Starts listening to the store's change broadcast; false when it cannot.
  virtual bool subscribe() = 0;
  // Waits for the next change broadcast, up to `wait` when one is given;
  // true when one came (or changes were missed).
  virtual bool wait_for_change(std::optional<std::chrono::milliseconds> wait) = 0;
  // Ends the wait in progress and every later one at once (at shutdown).
  virtual void interrupt() = 0;
  virtual Outcome<std::vector<TurnState>> unarchived_turn_states() = 0;
};

enum class Step { Start, Begin, End, Forget };
const char* step_name(Step step);

struct TurnStep {
  std::string launch_id;
  std::string folder;
  Step step;
  friend bool operator==(const TurnStep&, const TurnStep&) = default;
};

struct SeenLaunch {
  std::string folder;
  bool busy = false;
};
using TurnMemory = std::map<std::string, SeenLaunch>;

// The steps that a pass of turn states calls for; updates the memory. The
// first pass only fills the memory.
std::vector<TurnStep> steps_from_states(TurnMemory& memory, const std::vector<TurnState>& states,
                                        bool first_pass);

// Runs one step against the folder's store; failures of captures are
// written to standard error (returned too, for tests).
Outcome<void> run_step(SnapshotStores& stores, const TurnStep& step);

class SnapshotWorker {
 public:
  SnapshotWorker(SnapshotStores& stores, TurnStateSource& source);
  ~SnapshotWorker();  // stops the loop and waits for running steps
  SnapshotWorker(const SnapshotWorker&) = delete;
  SnapshotWorker& operator=(const SnapshotWorker&) = delete;

 private:
  void loop();
  void launch(TurnStep step);

  SnapshotStores& stores_;
  TurnStateSource& source_;
  std::atomic<bool> stop_{false};
  std::mutex steps_mutex_;
  std::list<std::thread> steps_;
  std::list<std::shared_ptr<std::atomic<bool>>> done_;
  std::thread thread_;
};

}  // namespace tarv::files
