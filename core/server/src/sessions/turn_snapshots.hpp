#pragma once
// The service's turn snapshots: the private snapshot stores of the data
// directory and the worker that records each agent turn's base and end,
// fed by the session store's change broadcast. Runs from start-up until it
// is destroyed at the end of the service.

#include <filesystem>
#include <memory>

namespace tarv::repository {
class Repository;
}
namespace tarv::files {
class SnapshotStores;
}

namespace tarv::server {

class TurnSnapshots {
 public:
  TurnSnapshots(std::shared_ptr<files::SnapshotStores> stores,
                std::shared_ptr<repository::Repository> repository);
  ~TurnSnapshots();
  TurnSnapshots(const TurnSnapshots&) = delete;
  TurnSnapshots& operator=(const TurnSnapshots&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tarv::server
