#include "sessions/turn_snapshots.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "tarv/files/snapshot_worker.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::server {

namespace {

// The worker's view of the session store.
class StoreTurnStates final : public files::TurnStateSource {
 public:
  explicit StoreTurnStates(std::shared_ptr<repository::Repository> repo) : repo_(std::move(repo)) {}

  bool subscribe() override {
    auto subscribed = repo_->subscribe();
    if (!subscribed) return false;
    changes_.emplace(std::move(subscribed->second));
    // The notifier holds the wake state itself: a commit on another thread
    // may still be calling it while this source goes away.
    changes_->set_notifier([wake = wake_] {
      std::lock_guard lock(wake->mutex);
      wake->arrived = true;
      wake->cv.notify_all();
    });
    return true;
  }

  // Every change waiting is taken: one pass covers a burst of them.
  bool wait_for_change(std::optional<std::chrono::milliseconds> wait) override {
    if (!changes_) return false;
    {
      std::unique_lock lock(wake_->mutex);
      const auto woken = [this] { return wake_->arrived || wake_->interrupted; };
      if (wait)
        wake_->cv.wait_for(lock, *wait, woken);
      else
        wake_->cv.wait(lock, woken);
      wake_->arrived = false;
    }
    bool any = false;
    while (changes_->try_receive()) any = true;
    return any;
  }

  void interrupt() override {
    std::lock_guard lock(wake_->mutex);
    wake_->interrupted = true;
    wake_->cv.notify_all();
  }

  files::Outcome<std::vector<files::TurnState>> unarchived_turn_states() override {
    auto states = repo_->unarchived_turn_states();
    if (!states) return files::fail(states.error().message());
    std::vector<files::TurnState> out;
    out.reserve(states->size());
    for (auto& s : *states)
      out.push_back({std::move(s.launch_id), std::move(s.workspace_path), s.phase, s.agent_state});
    return out;
  }

 private:
  std::shared_ptr<repository::Repository> repo_;
  struct Wake {
    std::mutex mutex;
    std::condition_variable cv;
    bool arrived = false;
    bool interrupted = false;
  };
  std::shared_ptr<Wake> wake_ = std::make_shared<Wake>();
  std::optional<repository::ChangeReceiver> changes_;
};

}  // namespace

// Members in order of construction: the worker goes first at the end.
struct TurnSnapshots::State {
  State(std::shared_ptr<files::SnapshotStores> s, std::shared_ptr<repository::Repository> repo)
      : stores(std::move(s)), source(std::move(repo)), worker(*stores, source) {}
  std::shared_ptr<files::SnapshotStores> stores;
  StoreTurnStates source;
  files::SnapshotWorker worker;
};

TurnSnapshots::TurnSnapshots(std::shared_ptr<files::SnapshotStores> stores,
                             std::shared_ptr<repository::Repository> repository)
    : state_(std::make_unique<State>(std::move(stores), std::move(repository))) {}

TurnSnapshots::~TurnSnapshots() = default;

}  // namespace tarv::server
