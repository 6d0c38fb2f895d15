#include "tarv/providers/metadata_driver.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "metadata/bounded_channel.hpp"
#include "tarv/platform/random_uuid.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::providers {

namespace {

using std::chrono::milliseconds;

// At most this many consecutive failures are counted: the back-off has
// reached its cap long before.
constexpr std::uint32_t kMaxFailures = 8;
// Reads running at once, and so app-server processes alive at once.
constexpr std::size_t kWorkers = 2;

struct Job {
  std::uint64_t request_id = 0;
  std::string key;
  MetadataTarget target;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::int64_t dispatched_at_ms = 0;  // wall clock: the event's time
};

struct ReadOutcome {
  enum class Kind { Read, Failed, Cancelled } kind = Kind::Cancelled;
  std::optional<std::string> title;  // for Read
};

struct Completed {
  Job job;
  ReadOutcome outcome;
};

std::int64_t wall_clock_ms() {
  const auto ms =
      std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  return std::max<std::int64_t>(ms, 0);
}

bool is_set(const std::atomic<bool>& flag) { return flag.load(std::memory_order_acquire); }

}  // namespace

struct MetadataDriver::Channels {
  BoundedChannel<Job> jobs{kWorkers};
  BoundedChannel<Completed> results{kWorkers};
  std::atomic<bool> stop{false};
};

namespace {

// One read at a time until the driver stops. Every error of the read only
// makes the outcome "failed" (or "cancelled" when it was asked to end):
// the coordinator backs off, nobody reports it.
void work(MetadataDriver::Channels& channels, const TitleReader& reader) {
  while (!is_set(channels.stop)) {
    // Closing the channel, which stopping does, ends the wait.
    auto job = channels.jobs.receive_for(std::chrono::hours(1));
    if (!job) continue;
    ReadOutcome outcome;
    if (!is_set(channels.stop) && !is_set(*job->cancel)) {
      auto title = reader(job->target, job->cancel.get(), &channels.stop);
      if (title)
        outcome = {ReadOutcome::Kind::Read, std::move(*title)};
      else if (!is_set(channels.stop) && !is_set(*job->cancel))
        outcome.kind = ReadOutcome::Kind::Failed;
    }
    // Closed: the coordinator is gone and nobody wants the answer.
    if (!channels.results.send(Completed{std::move(*job), std::move(outcome)})) return;
  }
}

// Decides what to read and when; the only thread that touches the states
// and the store. The workers start with the first read: a service without
// sessions to read keeps no threads waiting for one.
class Coordinator {
 public:
  Coordinator(std::shared_ptr<MetadataStore> store,
              std::shared_ptr<MetadataDriver::Channels> channels, MetadataPacing pacing,
              TitleReader reader)
      : store_(std::move(store)),
        channels_(std::move(channels)),
        pacing_(std::move(pacing)),
        reader_(std::move(reader)) {}
  Coordinator(Coordinator&&) = default;
  Coordinator& operator=(Coordinator&&) = delete;
  Coordinator(const Coordinator&) = delete;
  Coordinator& operator=(const Coordinator&) = delete;
  // The channels are closed by now (the driver stops them before it joins
  // this thread), so the workers are ending.
  ~Coordinator() {
    for (auto& t : workers_)
      if (t.joinable()) t.join();
  }

  void run() {
    std::weak_ptr<MetadataDriver::Channels> weak = channels_;
    watched_ = store_->watch_changes([weak] {
      if (auto channels = weak.lock()) channels->results.poke();
    });
    while (!is_set(channels_->stop)) {
      const auto sleep = pass();
      if (is_set(channels_->stop)) break;
      if (sleep) {
        // An answer from a worker (or the driver closing) cuts the sleep short.
        channels_->results.wait_for_item(*sleep);
      } else {
        // The store failed: answers waiting untaken must not cut this short.
        channels_->results.wait_closed(pacing_.store_error_sleep);
      }
    }
    for (auto& [key, state] : states_)
      if (state.cancel) state.cancel->store(true);
  }

 private:
  // False when no worker could be started: nothing is handed out then.
  bool workers_running() {
    if (!workers_.empty()) return true;
    try {
      for (std::size_t i = 0; i < kWorkers; ++i)
        workers_.emplace_back(
            [channels = channels_, reader = reader_] { work(*channels, reader); });
    } catch (const std::system_error&) {
    }
    return !workers_.empty();
  }

  struct State {
    std::optional<std::int64_t> last_dispatch;
    MetadataTarget target;
    std::int64_t series_start = 0;
    std::size_t reads = 0;
    std::int64_t retry_after = 0;
    std::uint64_t request_id = 0;
    std::shared_ptr<std::atomic<bool>> cancel;  // present while a read is in flight
    std::uint32_t failures = 0;
  };

  // Milliseconds since the coordinator started.
  std::int64_t clock() const {
    return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - started_)
        .count();
  }

  // How long to sleep before the next pass; nothing when the store could
  // not list the targets.
  std::optional<milliseconds> pass() {
    const std::int64_t now = clock();
    auto targets = store_->metadata_targets();
    if (!targets) return std::nullopt;
    const std::vector<std::string> window = refresh(*targets, now);
    take_results(now);
    dispatch(window, now);
    if (!in_flight_.empty()) return pacing_.busy_sleep;
    // The window moves on every pass, or the store cannot say when it
    // changed: look again soon.
    if (!watched_ || targets->size() > pacing_.targets_per_pass) return pacing_.idle_sleep;
    // A session becomes a target only by a change the store tells of, and
    // title requests belong to targets: with none there is nothing to look
    // for until a change wakes the pass.
    if (targets->empty() && states_.empty()) return std::chrono::hours(24);
    // Otherwise sleep until the next read falls due; a store change or an
    // answer cuts it short.
    std::int64_t next = now + pacing_.watched_sleep.count();
    for (const auto& key : window) {
      const State& state = states_.at(key);
      if (state.cancel) continue;
      if (const auto at = due(state)) next = std::min(next, *at);
    }
    // A read due now that could not be handed out is tried again soon.
    return next <= now ? pacing_.busy_sleep : milliseconds(next - now);
  }

  // The targets of this pass: all of them up to the per-pass limit, else a
  // window of that size that moves on by its own length every pass, so
  // that every listed session is looked at in turn. States of listed
  // targets outside the window are kept (their series go on when the
  // window comes back); states of targets no longer listed are dropped.
  std::vector<std::string> refresh(const std::vector<MetadataTarget>& targets, std::int64_t now) {
    std::vector<std::string> keys;
    keys.reserve(targets.size());
    for (const auto& t : targets) keys.push_back(target_key(t));

    const std::size_t n = targets.size();
    const std::size_t looked_at = std::min(n, pacing_.targets_per_pass);
    const std::size_t first = n == 0 ? 0 : rotation_ % n;
    rotation_ = looked_at < n ? (first + looked_at) % n : 0;
    std::vector<std::string> window;
    window.reserve(looked_at);
    for (std::size_t i = 0; i < looked_at; ++i) {
      const std::size_t at = (first + i) % n;
      const MetadataTarget& target = targets[at];
      auto [it, added] = states_.try_emplace(keys[at]);
      State& state = it->second;
      if (added) {
        state.series_start = now;
      } else if (state.target.trigger != target.trigger) {
        // A new series: what is in flight answers an old question.
        if (state.cancel) state.cancel->store(true);
        state.series_start = now;
        state.reads = 0;
      }
      state.target = target;
      window.push_back(keys[at]);
    }

    const std::set<std::string> listed(keys.begin(), keys.end());
    for (auto it = states_.begin(); it != states_.end();) {
      if (listed.contains(it->first)) {
        ++it;
        continue;
      }
      if (it->second.cancel) it->second.cancel->store(true);
      it = states_.erase(it);
    }
    return window;
  }

  void take_results(std::int64_t now) {
    while (auto done = channels_->results.try_receive()) {
      in_flight_.erase(done->job.request_id);
      auto it = states_.find(done->job.key);
      if (it == states_.end() || !it->second.cancel ||
          it->second.request_id != done->job.request_id)
        continue;
      State& state = it->second;
      state.cancel.reset();
      switch (done->outcome.kind) {
        case ReadOutcome::Kind::Read:
          state.failures = 0;
          state.retry_after = 0;
          // A read answering an earlier trigger is no news for this series.
          if (done->job.target.trigger == state.target.trigger) {
            state.reads += 1;
            auto stored = store_->ingest_event(
                metadata_event(done->job.target, done->outcome.title, done->job.dispatched_at_ms));
            if (!stored) {
              state.reads -= 1;
              state.failures = std::min(state.failures + 1, kMaxFailures);
              state.retry_after = now + pacing_.refused_retry.count();
            }
          }
          break;
        case ReadOutcome::Kind::Failed:
          state.failures = std::min(state.failures + 1, kMaxFailures);
          state.retry_after = now + back_off(state.failures);
          break;
        case ReadOutcome::Kind::Cancelled: break;
      }
    }
  }

  std::int64_t back_off(std::uint32_t failures) const {
    const std::int64_t cap = pacing_.failure_cap.count();
    std::int64_t delay = pacing_.failure_base.count();
    for (std::uint32_t i = 0; i < failures && delay < cap; ++i) delay *= 2;
    return std::min(delay, cap);
  }

  // When the state's next read is due; nothing when its series is over.
  std::optional<std::int64_t> due(const State& state) const {
    if (state.reads >= pacing_.series_delays.size()) return std::nullopt;
    std::int64_t at = state.series_start + pacing_.series_delays[state.reads].count();
    at = std::max(at, state.retry_after);
    if (state.last_dispatch) at = std::max(at, *state.last_dispatch + pacing_.min_gap.count());
    return at;
  }

  void dispatch(const std::vector<std::string>& window, std::int64_t now) {
    if (in_flight_.size() >= kWorkers) return;
    std::vector<std::pair<std::int64_t, const std::string*>> ready;
    for (const auto& key : window) {
      const State& state = states_.at(key);
      if (state.cancel) continue;
      const auto at = due(state);
      if (at && *at <= now) ready.emplace_back(*at, &key);
    }
    std::sort(ready.begin(), ready.end(), [](const auto& a, const auto& b) {
      return std::tie(a.first, *a.second) < std::tie(b.first, *b.second);
    });
    if (ready.empty() || !workers_running()) return;
    const std::size_t room = kWorkers - in_flight_.size();
    for (std::size_t i = 0; i < std::min(room, ready.size()); ++i) {
      State& state = states_.at(*ready[i].second);
      Job job{next_request_++, *ready[i].second, state.target,
              std::make_shared<std::atomic<bool>>(false), wall_clock_ms()};
      const std::uint64_t id = job.request_id;
      auto cancel = job.cancel;
      // Refused (both workers busy): the state stays as it was and the
      // target is due again on the next pass.
      if (!channels_->jobs.try_send(job)) continue;
      state.request_id = id;
      state.cancel = std::move(cancel);
      state.last_dispatch = now;
      in_flight_.insert(id);
    }
  }

  std::shared_ptr<MetadataStore> store_;
  std::shared_ptr<MetadataDriver::Channels> channels_;
  MetadataPacing pacing_;
  TitleReader reader_;
  std::vector<std::thread> workers_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::map<std::string, State> states_;
  std::set<std::uint64_t> in_flight_;
  std::uint64_t next_request_ = 1;
  std::size_t rotation_ = 0;
  bool watched_ = false;
};

}  // namespace

Result<std::vector<MetadataTarget>> RepositoryMetadataStore::metadata_targets() {
  if (changes_)
    while (changes_->try_receive()) {
    }
  auto version = repo_->metadata_version();
  if (version && version_ == *version) return targets_;
  version_.reset();
  auto listed = repo_->metadata_targets();
  if (!listed) return fail(listed.error().message());
  std::vector<MetadataTarget> out;
  out.reserve(listed->size());
  for (auto& t : *listed)
    out.push_back({std::move(t.session_id), std::move(t.launch_id),
                   std::move(t.provider_session_id), std::move(t.integration_revision),
                   std::move(t.cwd), std::move(t.executable), t.trigger});
  if (version) {
    version_ = *version;
    targets_ = out;
  }
  return out;
}

bool RepositoryMetadataStore::watch_changes(std::function<void()> wake) {
  auto subscribed = repo_->subscribe();
  if (!subscribed) return false;
  changes_.emplace(std::move(subscribed->second));
  // Only the wake matters; `metadata_targets` empties the queue.
  changes_->set_notifier(std::move(wake));
  return true;
}

Result<void> RepositoryMetadataStore::ingest_event(const domain::CanonicalEvent& event) {
  auto receipt = repo_->ingest_event_quiet(event, false);
  if (!receipt) return fail(receipt.error().message());
  return {};
}

TitleReader app_server_title_reader(ExecutionEnvironment* environment) {
  return [environment](const MetadataTarget& target, const std::atomic<bool>* cancel,
                       const std::atomic<bool>* stop) {
    return read_title(target, cancel, stop, environment);
  };
}

domain::CanonicalEvent metadata_event(const MetadataTarget& target,
                                      const std::optional<std::string>& title,
                                      std::int64_t occurred_at_ms) {
  domain::CanonicalEvent event;
  event.event_id = platform::random_uuid();
  event.provider_id = "codex";
  event.integration_revision = target.integration_revision;
  event.tarv_session_id = target.session_id;
  event.launch_id = target.launch_id;
  event.provider_session_id = target.provider_session_id;
  event.occurred_at = occurred_at_ms;
  event.authority = domain::Authority::ConfirmedProvider;
  event.kind = domain::EventKind::session_metadata_observed();
  domain::MetadataPatch patch;
  patch.provider_session_title =
      title ? domain::TitleMutation::set(*title) : domain::TitleMutation::clear();
  event.session_metadata = std::move(patch);
  return event;
}

MetadataDriver::MetadataDriver(std::shared_ptr<MetadataStore> store, TitleReader reader,
                               MetadataPacing pacing)
    : channels_(std::make_shared<Channels>()) {
  try {
    threads_.emplace_back(
        [coordinator = Coordinator(std::move(store), channels_, std::move(pacing),
                                   std::move(reader))]() mutable { coordinator.run(); });
  } catch (const std::system_error&) {
    stop_threads();
    throw std::runtime_error("failed to spawn thread");
  }
}

MetadataDriver::~MetadataDriver() { stop_threads(); }

void MetadataDriver::stop_threads() {
  channels_->stop.store(true);
  channels_->jobs.close();
  channels_->results.close();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

}  // namespace tarv::providers
