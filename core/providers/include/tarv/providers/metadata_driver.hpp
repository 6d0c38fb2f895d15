#pragma once
// Keeps the titles of live codex sessions up to date. Codex does not report
// its conversation titles through hooks, so a coordinator thread decides
// which sessions to ask about and when (a short series of reads after each
// change the store signals, with back-off on failures), and two worker
// threads each run one app-server exchange at a time. What is read goes
// into the session store as an ordinary canonical event.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tarv/domain/canonical_event.hpp"
#include "tarv/providers/codex_app_server.hpp"
#include "tarv/providers/result.hpp"
#include "tarv/repository/change.hpp"

namespace tarv::repository {
class Repository;
}

namespace tarv::providers {

class ExecutionEnvironment;

// The store operations the driver uses; called from the coordinator only.
class MetadataStore {
 public:
  virtual ~MetadataStore() = default;
  virtual Result<std::vector<MetadataTarget>> metadata_targets() = 0;
  // An error is the store refusing the event.
  virtual Result<void> ingest_event(const domain::CanonicalEvent& event) = 0;
  // Asks the store to call `wake` (on any thread) whenever what
  // `metadata_targets` lists may have changed; false when it cannot, and
  // the driver then looks again on a short timer.
  virtual bool watch_changes(std::function<void()> wake) {
    (void)wake;
    return false;
  }
};

// The session store as the driver's store.
class RepositoryMetadataStore final : public MetadataStore {
 public:
  explicit RepositoryMetadataStore(std::shared_ptr<repository::Repository> repo)
      : repo_(std::move(repo)) {}
  // The targets are read again only after the store's metadata version
  // moved on: a pass over idle sessions costs one small query, not a
  // decode of every live session.
  Result<std::vector<MetadataTarget>> metadata_targets() override;
  Result<void> ingest_event(const domain::CanonicalEvent& event) override;
  // Every change the store commits wakes the driver.
  bool watch_changes(std::function<void()> wake) override;

 private:
  std::shared_ptr<repository::Repository> repo_;
  std::optional<repository::ChangeReceiver> changes_;
  std::optional<std::pair<std::uint64_t, std::int64_t>> version_;  // of `targets_`
  std::vector<MetadataTarget> targets_;
};

// One read of a target's title: the title, none (the thread has no name),
// or an error. It must give up soon after either flag is set.
using TitleReader = std::function<Result<std::optional<std::string>>(
    const MetadataTarget& target, const std::atomic<bool>* cancel, const std::atomic<bool>* stop)>;

// `read_title` against the codex app server, children run in `environment`.
TitleReader app_server_title_reader(ExecutionEnvironment* environment);

// How often targets are read. The defaults are the product's pacing; tests
// shorten them.
struct MetadataPacing {
  // Delay from the start of a series to each of its reads; the series ends
  // after as many reads as there are delays.
  std::vector<std::chrono::milliseconds> series_delays{
      std::chrono::milliseconds(0), std::chrono::milliseconds(8000),
      std::chrono::milliseconds(25000), std::chrono::milliseconds(60000)};
  std::chrono::milliseconds min_gap{5000};         // between two reads of one target
  std::chrono::milliseconds failure_base{5000};    // doubled per consecutive failure
  std::chrono::milliseconds failure_cap{600000};   // longest back-off
  std::chrono::milliseconds refused_retry{10000};  // after the store refused an event
  std::chrono::milliseconds busy_sleep{100};       // between passes, a read in flight
  std::chrono::milliseconds idle_sleep{500};       // between passes, nothing in flight
  // With a store that tells of its changes, nothing in flight and every
  // target in view: the longest sleep before the next read falls due. A
  // title request that moved no revision is found by then.
  std::chrono::milliseconds watched_sleep{30000};
  std::chrono::milliseconds store_error_sleep{200};
  std::size_t targets_per_pass = 64;
};

// The metadata event for a title read of `target` (none clears the
// provider's title), dated `occurred_at_ms`.
domain::CanonicalEvent metadata_event(const MetadataTarget& target,
                                      const std::optional<std::string>& title,
                                      std::int64_t occurred_at_ms);

class MetadataDriver {
 public:
  // Starts the coordinator and the two workers.
  explicit MetadataDriver(std::shared_ptr<MetadataStore> store, TitleReader reader,
                          MetadataPacing pacing = {});
  MetadataDriver(const MetadataDriver&) = delete;
  MetadataDriver& operator=(const MetadataDriver&) = delete;
  // Sets the stop flag, wakes the threads and waits for them; a read in
  // flight is cancelled and its app server killed.
  ~MetadataDriver();

  struct Channels;

 private:
  void stop_threads();
  std::shared_ptr<Channels> channels_;
  std::vector<std::thread> threads_;
};

}  // namespace tarv::providers
