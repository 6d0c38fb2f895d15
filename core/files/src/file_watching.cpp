// Leased watches, their shared inotify observations, and the watcher
// thread that turns raw events into one invalidation per watched target
// and pass.

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <set>

#include "file_service_impl.hpp"
#include "tarv/files/workspace_paths.hpp"

namespace tarv::files {

namespace {

constexpr std::size_t kOwnerMax = 128;
constexpr std::size_t kBatchEvents = 257;
constexpr std::size_t kPathsPerEvent = 128;
constexpr std::size_t kBatchPaths = 4096;

struct Pass {
  bool resync = false;
  std::vector<std::filesystem::path> changed;
};

// Waits for events until `deadline` (the next lease to run out), then takes
// a batch of them.
Pass collect(RawQueue& queue, Clock::time_point deadline) {
  Pass pass;
  std::vector<platform::WatchEvent> events;
  {
    std::unique_lock lock(queue.mutex);
    queue.ready.wait_until(lock, deadline, [&] {
      return !queue.events.empty() || queue.overflow.load() || queue.closed.load();
    });
    while (!queue.events.empty() && events.size() < kBatchEvents) {
      events.push_back(std::move(queue.events.front()));
      queue.events.pop_front();
    }
  }
  pass.resync = queue.overflow.exchange(false);
  for (auto& ev : events) {
    if (ev.kind == platform::WatchEvent::Kind::rescan || ev.paths.empty() ||
        ev.paths.size() > kPathsPerEvent || pass.changed.size() + ev.paths.size() > kBatchPaths) {
      pass.resync = true;
      continue;
    }
    for (auto& p : ev.paths) pass.changed.emplace_back(std::move(p));
  }
  return pass;
}

bool hit(const Watch& w, const Pass& pass) {
  if (pass.resync) return true;
  for (const auto& c : pass.changed) {
    if (c == w.target) return true;
    for (const auto& p : w.paths)
      if (c == std::filesystem::path(p)) return true;
    if (w.is_dir && within(w.target, c)) return true;
  }
  return false;
}

bool target_changed(const Watch& w, const Pass& pass) {
  for (const auto& c : pass.changed)
    if (c == w.target) return true;
  return false;
}

}  // namespace

void RawQueue::offer(platform::WatchEvent event) {
  {
    std::lock_guard lock(mutex);
    if (events.size() >= kRawQueue || closed) {
      overflow = true;
      return;
    }
    events.push_back(std::move(event));
  }
  ready.notify_one();
}

namespace {

// When the watcher must look at its leases again: the earliest renewal
// running out, and no later than one lease from now, since a watch added
// while it sleeps runs out no sooner than that.
Clock::time_point next_expiry(WatchRegistry& registry, std::chrono::seconds lease) {
  auto at = Clock::now() + lease;
  std::lock_guard lock(registry.mutex);
  for (const auto& [key, w] : registry.watches) at = std::min(at, w.renewed + lease);
  return at;
}

}  // namespace

void WatchRegistry::remove(const WatchKey& key) {
  const auto it = watches.find(key);
  if (it == watches.end()) return;
  for (const auto& p : it->second.paths) {
    const auto count = path_counts.find(p);
    if (count == path_counts.end()) continue;
    if (--count->second == 0) {
      path_counts.erase(count);
      if (watcher) watcher->unobserve(p);
    }
  }
  watches.erase(it);
}

Outcome<void> FileService::watch_owned(std::string_view owner_id, std::string_view cwd,
                                       std::string_view rel) {
  if (owner_id.empty() || owner_id.size() > kOwnerMax) return fail("invalid_file_watch_owner");
  WatchKey key{std::string(owner_id), std::string(cwd), std::string(rel)};
  auto& reg = *impl_->registry;
  {
    std::lock_guard lock(reg.mutex);
    if (auto it = reg.watches.find(key); it != reg.watches.end()) {
      it->second.renewed = Clock::now();
      return {};
    }
  }
  auto root = workspace(cwd);
  if (!root) return fail(root.error());
  auto target = resolve(*root, rel, false);
  if (!target) return fail(target.error());
  struct stat st {};
  const bool is_dir = ::stat(target->c_str(), &st) == 0 && S_ISDIR(st.st_mode);

  std::lock_guard lock(reg.mutex);
  if (auto it = reg.watches.find(key); it != reg.watches.end()) {
    it->second.renewed = Clock::now();
    return {};
  }
  if (reg.watches.size() >= kWatchBudget) return fail("file_watch_budget_exceeded");
  if (!reg.watcher) return fail("file_observation_unavailable: " + reg.watcher_error);
  Watch w{*root, *target, {}, Clock::now(), is_dir};
  if (target->has_parent_path() && target->parent_path() != *target)
    w.paths.push_back(target->parent_path().native());
  if (is_dir) w.paths.push_back(target->native());
  std::vector<std::string> added;
  for (const auto& p : w.paths) {
    if (reg.path_counts.contains(p)) continue;
    if (auto ok = reg.watcher->observe(p); !ok) {
      for (const auto& a : added) reg.watcher->unobserve(a);
      return fail(ok.error());
    }
    added.push_back(p);
  }
  for (const auto& p : w.paths) ++reg.path_counts[p];
  reg.watches.emplace(std::move(key), std::move(w));
  return {};
}

void FileService::unwatch_owned(std::string_view owner_id, std::string_view cwd,
                                std::string_view rel) {
  auto& reg = *impl_->registry;
  std::lock_guard lock(reg.mutex);
  reg.remove(WatchKey{std::string(owner_id), std::string(cwd), std::string(rel)});
}

void run_watcher(std::shared_ptr<RawQueue> queue, std::weak_ptr<WatchRegistry> weak,
                 InvalidationFeed feed, std::chrono::seconds lease) {
  std::uint64_t revision = 0;
  while (!queue->closed) {
    Clock::time_point deadline;
    {
      const auto registry = weak.lock();
      if (!registry) return;
      deadline = next_expiry(*registry, lease);
    }
    // Sleeps until a file event or a lease running out, not on a timer.
    const Pass pass = collect(*queue, deadline);
    const auto registry = weak.lock();
    if (!registry) return;
    std::set<std::pair<std::string, std::string>> pairs;
    {
      std::lock_guard lock(registry->mutex);
      const auto now = Clock::now();
      std::vector<WatchKey> expired;
      for (const auto& [key, w] : registry->watches)
        if (std::chrono::duration_cast<std::chrono::seconds>(now - w.renewed) >= lease)
          expired.push_back(key);
      for (const auto& key : expired) registry->remove(key);
      std::set<std::string> reobserve;
      for (const auto& [key, w] : registry->watches) {
        if (!hit(w, pass)) continue;
        pairs.emplace(w.workspace.native(), w.target.native());
        // A folder that was replaced, moved or recreated is a new inode:
        // its old observation is dead, so observe the path afresh.
        if (w.is_dir && target_changed(w, pass)) reobserve.insert(w.target.native());
      }
      if (registry->watcher)
        for (const auto& t : reobserve) {
          registry->watcher->unobserve(t);
          (void)registry->watcher->observe(t);
        }
    }
    for (const auto& [ws, target] : pairs) {
      if (revision < std::numeric_limits<std::uint64_t>::max()) ++revision;
      feed.send(Invalidation{lossy_text(ws), files::relative(ws, target), revision});
    }
  }
}

}  // namespace tarv::files
