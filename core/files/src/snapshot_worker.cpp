// The worker loop: a pass on every change broadcast and nothing in between.
// Every committed change is broadcast, and a receiver that fell behind is
// woken by the lag report, so an idle store costs no wake-ups; only a pass
// whose read failed is tried again after a while. Snapshot steps run on
// threads of their own and are never waited for by the loop; the capture
// of a launch that has just become live waits a moment on its thread, so
// its git runs do not compete with the program's start.

#include "tarv/files/snapshot_worker.hpp"

#include <cstdio>
#include <set>

namespace tarv::files {

namespace {

constexpr auto kRetryAfterFailure = std::chrono::milliseconds(5000);

bool busy(domain::AgentState s) {
  using enum domain::AgentState;
  return s == Submitted || s == Running || s == Waiting;
}

bool live(domain::LaunchPhase p) {
  return p == domain::LaunchPhase::Starting || p == domain::LaunchPhase::Running;
}

}  // namespace

const char* step_name(Step step) {
  switch (step) {
    case Step::Start: return "Start";
    case Step::Begin: return "Begin";
    case Step::End: return "End";
    case Step::Forget: return "Forget";
  }
  return "?";
}

std::vector<TurnStep> steps_from_states(TurnMemory& memory, const std::vector<TurnState>& states,
                                        bool first_pass) {
  std::vector<TurnStep> steps;
  std::set<std::string> seen;
  for (const auto& s : states) {
    seen.insert(s.launch_id);
    const bool now_busy = busy(s.agent);
    const auto before = memory.find(s.launch_id);
    // A new live launch, still starting or running, is captured at once:
    // its first turn may begin before another pass comes.
    if (before == memory.end()) {
      memory.emplace(s.launch_id, SeenLaunch{s.folder, now_busy});
      if (!first_pass && live(s.phase)) {
        steps.push_back({s.launch_id, s.folder, Step::Start});
        if (now_busy) steps.push_back({s.launch_id, s.folder, Step::Begin});
      }
      continue;
    }
    const bool was_busy = before->second.busy;
    before->second = SeenLaunch{s.folder, now_busy};
    if (now_busy && !was_busy) steps.push_back({s.launch_id, s.folder, Step::Begin});
    if (!now_busy && was_busy) steps.push_back({s.launch_id, s.folder, Step::End});
  }
  for (auto it = memory.begin(); it != memory.end();) {
    if (seen.contains(it->first)) {
      ++it;
      continue;
    }
    steps.push_back({it->first, it->second.folder, Step::Forget});
    it = memory.erase(it);
  }
  return steps;
}

Outcome<void> run_step(SnapshotStores& stores, const TurnStep& step) {
  char* real = ::realpath(step.folder.c_str(), nullptr);
  if (real == nullptr) return {};  // the folder is gone: nothing to record
  const path folder(real);
  std::free(real);
  const path store = stores.store(folder.native());
  Outcome<void> result;
  switch (step.step) {
    case Step::Start:
    case Step::End: result = stores.capture(store, folder, step.launch_id, "end"); break;
    case Step::Begin: result = stores.begin(store, folder, step.launch_id); break;
    case Step::Forget: stores.forget(store, step.launch_id); return {};
  }
  if (!result)
    std::fprintf(stderr, "turn snapshot (%s) for %s failed: %s\n", step_name(step.step),
                 step.launch_id.c_str(), result.error().c_str());
  return result;
}

SnapshotWorker::SnapshotWorker(SnapshotStores& stores, TurnStateSource& source,
                               std::chrono::milliseconds start_delay)
    : stores_(stores), source_(source), start_delay_(start_delay) {
  thread_ = std::thread([this] { loop(); });
}

SnapshotWorker::~SnapshotWorker() {
  stop_ = true;
  source_.interrupt();
  if (thread_.joinable()) thread_.join();
  {
    // A Start still waiting is taken now rather than lost with the worker.
    std::lock_guard lock(waiting_mutex_);
    for (auto& [id, waiting] : waiting_) waiting->released = true;
    waiting_changed_.notify_all();
  }
  std::lock_guard lock(steps_mutex_);
  for (auto& t : steps_) t.join();
}

void SnapshotWorker::settle_waiting(const TurnStep& step) {
  std::lock_guard lock(waiting_mutex_);
  const auto it = waiting_.find(step.launch_id);
  if (it == waiting_.end()) return;
  // Its turn began (or ended) already: the Start's capture is what that
  // turn is measured from, so it runs now. A forgotten launch needs none.
  if (step.step == Step::Forget)
    it->second->dropped = true;
  else
    it->second->released = true;
  waiting_.erase(it);
  waiting_changed_.notify_all();
}

bool SnapshotWorker::wait_for_start(const std::string& launch_id,
                                    const std::shared_ptr<Waiting>& waiting) {
  std::unique_lock lock(waiting_mutex_);
  waiting_changed_.wait_for(lock, start_delay_,
                            [&] { return waiting->released || waiting->dropped; });
  if (auto it = waiting_.find(launch_id); it != waiting_.end() && it->second == waiting)
    waiting_.erase(it);
  return !waiting->dropped;
}

void SnapshotWorker::launch(TurnStep step) {
  settle_waiting(step);
  std::shared_ptr<Waiting> waiting;
  if (step.step == Step::Start && start_delay_ > std::chrono::milliseconds::zero()) {
    waiting = std::make_shared<Waiting>();
    std::lock_guard lock(waiting_mutex_);
    waiting_[step.launch_id] = waiting;
  }
  std::lock_guard lock(steps_mutex_);
  // Reap finished step threads first so the list stays short.
  auto d = done_.begin();
  for (auto t = steps_.begin(); t != steps_.end();) {
    if ((*d)->load()) {
      t->join();
      t = steps_.erase(t);
      d = done_.erase(d);
    } else {
      ++t;
      ++d;
    }
  }
  auto flag = std::make_shared<std::atomic<bool>>(false);
  done_.push_back(flag);
  steps_.emplace_back([this, step = std::move(step), flag, waiting] {
    if (!waiting || wait_for_start(step.launch_id, waiting)) (void)run_step(stores_, step);
    *flag = true;
  });
}

void SnapshotWorker::loop() {
  stores_.sweep();
  if (!source_.subscribe()) return;
  TurnMemory memory;
  std::vector<TurnStep> pending;
  // Only the very first read is a first pass: when it fails, the next
  // successful one reports every live launch as new.
  auto states = source_.unarchived_turn_states();
  if (states) pending = steps_from_states(memory, *states, true);
  bool read_failed = !states;
  while (!stop_) {
    for (auto& s : pending) launch(std::move(s));
    pending.clear();
    // The source's interrupt ends the wait at shutdown. A failed read has
    // no change to wait for: the store may answer again without one.
    (void)source_.wait_for_change(read_failed ? std::optional(kRetryAfterFailure) : std::nullopt);
    if (stop_) break;
    states = source_.unarchived_turn_states();
    if (states) pending = steps_from_states(memory, *states, false);
    read_failed = !states;
  }
}

}  // namespace tarv::files
