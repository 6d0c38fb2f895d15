#pragma once
// The turn snapshot worker: watches every unarchived session's agent state
// and records a launch's base when its agent starts working, its end when
// it stops, and forgets a launch's snapshots when the launch goes away.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <memory>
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

// How long the capture of a launch that has just become live waits: its
// git runs then come after the program's start-up and first output, not
// beside them. A later step of the launch ends the wait at once.
inline constexpr std::chrono::milliseconds start_capture_delay{1000};

class SnapshotWorker {
 public:
  SnapshotWorker(SnapshotStores& stores, TurnStateSource& source,
                 std::chrono::milliseconds start_delay = start_capture_delay);
  ~SnapshotWorker();  // stops the loop and waits for running steps
  SnapshotWorker(const SnapshotWorker&) = delete;
  SnapshotWorker& operator=(const SnapshotWorker&) = delete;

 private:
  // A launch's Start still waiting: released to run now by a later step
  // of the launch or by the worker's stop, dropped by its Forget.
  struct Waiting {
    bool released = false;
    bool dropped = false;
  };

  void loop();
  void launch(TurnStep step);
  void settle_waiting(const TurnStep& step);
  // Whether a waiting Start is to run (false once its launch was forgotten).
  bool wait_for_start(const std::string& launch_id, const std::shared_ptr<Waiting>& waiting);

  SnapshotStores& stores_;
  TurnStateSource& source_;
  const std::chrono::milliseconds start_delay_;
  std::atomic<bool> stop_{false};
  std::mutex steps_mutex_;
  std::list<std::thread> steps_;
  std::list<std::shared_ptr<std::atomic<bool>>> done_;
  std::mutex waiting_mutex_;
  std::condition_variable waiting_changed_;
  std::map<std::string, std::shared_ptr<Waiting>> waiting_;  // by launch id
  std::thread thread_;
};

}  // namespace tarv::files
