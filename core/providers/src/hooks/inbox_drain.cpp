/*
 * Moves event files that hooks left in the inbox into an EventStore and sets aside those it cannot
 * take. drain_inbox first imports the undelivered notes, then reads and checks the inbox files,
 * picks a bounded share with select and offers it to the store in batches. An event file is
 * deleted only after the store reports its event consumed. Rejected and overdue files move to
 * folders of their own, which prune keeps small.
 */
#include "tarv/providers/inbox_drain.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "tarv/json/parse.hpp"
#include "tarv/providers/agent.hpp"
#include "tarv/providers/emitter_support.hpp"

namespace tarv::providers {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

namespace {

struct Item {
  fs::path path;
  domain::CanonicalEvent event;
  // Empty when the file's time lies in the future; such a file is not treated as stale.
  std::optional<std::chrono::milliseconds> age;
  bool predates_store = false;
};

// failures overlaps the others: an unreadable file is also pending, and an event whose offer
// failed is also pending or stale.
struct Counts {
  std::int64_t committed = 0, pending = 0, rejected = 0, stale = 0, failures = 0;
};

std::string errno_text() { return std::strerror(errno); }

bool json_entry(const fs::path& p) { return p.extension() == ".json"; }

Clock::time_point mtime_of(const struct stat& st) {
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// Reads at most `limit` bytes without following a link; none on failure.
std::optional<std::string> read_nofollow(const fs::path& path, std::size_t limit) {
  // O_NOFOLLOW makes open fail on a link as the last part of the path, even one put there after
  // the caller's lstat.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out(limit, '\0');
  std::size_t got = 0;
  bool ok = true;
  while (got < limit) {
    const auto n = ::read(fd, out.data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  out.resize(got);
  return out;
}

// Keeps the newest `kept` files younger than `kept_for` in a set-aside folder.
void prune(const fs::path& dir, const DrainLimits& limits) {
  std::error_code ec;
  // Entries are judged by their own times: a rejected symbolic link is
  // never followed.
  std::vector<std::pair<Clock::time_point, fs::path>> files;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    if (!json_entry(it->path()) || ::lstat(it->path().c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
    files.emplace_back(mtime_of(st), it->path());
  }
  // Newest first, so the index is also the rank. With kept_files at 100, index 100 and up go
  // whatever their age, and lower ones only when older than kept_for.
  std::ranges::sort(files, std::greater<>{});
  const auto oldest = Clock::now() - limits.kept_for;
  for (std::size_t i = 0; i < files.size(); ++i)
    if (i >= limits.kept_files || files[i].first < oldest) fs::remove(files[i].second, ec);
}

Result<void> move_into(const fs::path& file, const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(ec.message());
  if (::rename(file.c_str(), (dir / file.filename()).c_str()) != 0) return fail(errno_text());
  return {};
}

// A .json entry gets one look and is then removed, usable or not, so a broken note does not come
// back on every pass. Other names stay, but count towards undelivered_entries.
void import_undelivered(const fs::path& dir, EventStore& store, const DrainLimits& limits) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  std::size_t looked = 0;
  for (fs::directory_iterator end; it != end && looked < limits.undelivered_entries;) {
    const fs::path path = it->path();
    // Steps on before the removal below, so the iterator does not stand on a name that is gone.
    it.increment(ec);
    ++looked;
    if (!json_entry(path)) {
      if (ec) break;
      continue;
    }
    struct stat st {};
    std::optional<std::string> bytes;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= 1024)
      bytes = read_nofollow(path, 1024);
    if (bytes) {
      auto doc = json::parse(*bytes);
      const json::Value* schema = doc ? doc->find("schema") : nullptr;
      if (schema && schema->kind() == json::Kind::U64 && schema->as_u64() == 1) {
        const json::Value* provider = doc->find("provider");
        const json::Value* reason = doc->find("reason");
        const json::Value* at = doc->find("at");
        // A whole number may be held as I64 or U64, so both are accepted. A U64 above INT64_MAX is
        // refused, because the cast below could not hold it.
        const bool integer_at = at && (at->kind() == json::Kind::I64 ||
                                       (at->kind() == json::Kind::U64 &&
                                        at->as_u64() <= static_cast<std::uint64_t>(INT64_MAX)));
        if (provider && provider->is_string() && reason && reason->is_string() && integer_at) {
          const std::int64_t when = at->kind() == json::Kind::I64
                                        ? at->as_i64()
                                        : static_cast<std::int64_t>(at->as_u64());
          (void)store.record_undelivered(provider->as_string(), reason_code(reason->as_string()),
                                         when);
        }
      }
    }
    fs::remove(path, ec);
    if (ec) ec.clear();
  }
}

json::Value summary(const Counts& c) {
  json::Object o;
  o.set("committed", json::Value(c.committed));
  o.set("pending", json::Value(c.pending));
  o.set("rejected", json::Value(c.rejected));
  o.set("stale", json::Value(c.stale));
  o.set("unacknowledged_failures", json::Value(c.failures));
  return o;
}

// Up to `limit` items, round robin across sessions in time order.
std::vector<Item*> select(std::vector<Item>& items, std::size_t limit) {
  // The id breaks ties between equal times, so the order does not depend on how the folder was
  // listed.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.event.occurred_at.ms != b.event.occurred_at.ms)
      return a.event.occurred_at.ms < b.event.occurred_at.ms;
    return a.event.event_id < b.event.event_id;
  });
  std::vector<std::vector<Item*>> groups;
  std::map<std::string, std::size_t> group_of;
  for (auto& item : items) {
    auto [at, fresh] = group_of.try_emplace(item.event.tarv_session_id, groups.size());
    if (fresh) groups.emplace_back();
    // These pointers go into items, so the vector must not grow or be reordered while the result
    // is in use.
    groups[at->second].push_back(&item);
  }
  std::vector<Item*> taken;
  // Each round takes one event from every session that still has one. With limit 3, session A
  // holding a1, a2, a3 and B holding b1, the result is a1, b1, a2, so a busy session cannot crowd
  // out a quiet one.
  for (std::size_t round = 0; taken.size() < limit; ++round) {
    bool any = false;
    for (auto& g : groups) {
      if (round < g.size() && taken.size() < limit) {
        taken.push_back(g[round]);
        any = true;
      }
    }
    if (!any) break;
  }
  return taken;
}

}  // namespace

// drain_inbox matches receipts to files by index, so there must be one result per offer, in the
// same order.
std::vector<Result<EventReceipt>> EventStore::ingest_events_quiet(std::span<const Offer> offers) {
  std::vector<Result<EventReceipt>> out;
  out.reserve(offers.size());
  for (const auto& o : offers) out.push_back(ingest_event_quiet(o.event, o.backlog));
  return out;
}

Result<json::Value> drain_inbox(const fs::path& data_dir, EventStore& store,
                                const DrainLimits& limits) {
  const fs::path events = data_dir / "agent-events";
  import_undelivered(events / "undelivered", store, limits);

  const fs::path inbox = events / "inbox";
  const fs::path rejected_dir = events / "rejected";
  const fs::path stale_dir = events / "stale";
  std::error_code ec;
  // symlink_status looks at the entry itself, so a dangling link counts as present and fails at
  // the listing below.
  if (!fs::exists(fs::symlink_status(inbox, ec))) {
    json::Object o;
    o.set("committed", json::Value(0));
    o.set("pending", json::Value(0));
    return json::Value(std::move(o));
  }
  fs::directory_iterator it(inbox, ec);
  if (ec) return fail(ec.message());

  Counts counts;
  std::vector<Item> items;
  const auto now = Clock::now();
  const auto opened = store.opened_at();
  bool rejected_any = false;
  auto reject = [&](const fs::path& p) -> Result<void> {
    if (auto moved = move_into(p, rejected_dir); !moved) return moved;
    ++counts.rejected;
    rejected_any = true;
    return {};
  };

  std::size_t read = 0;
  for (fs::directory_iterator end; it != end && read < limits.inbox_entries; it.increment(ec)) {
    if (ec) return fail(ec.message());
    // Counts names without .json too, such as the emitter's temporary files, since the limit
    // bounds the listing.
    ++read;
    const fs::path path = it->path();
    if (!json_entry(path)) continue;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return fail(errno_text());
    if (S_ISLNK(st.st_mode) ||
        (S_ISREG(st.st_mode) && st.st_size > static_cast<off_t>(domain::kCanonicalEventBudget))) {
      if (auto r = reject(path); !r) return std::unexpected(r.error());
      continue;
    }
    // A folder or special entry is counted as rejected but left where it is.
    if (!S_ISREG(st.st_mode)) {
      ++counts.rejected;
      continue;
    }
    // Asks for one byte over the budget, so a file that grew after lstat is rejected as too long
    // rather than cut short.
    auto bytes = read_nofollow(path, domain::kCanonicalEventBudget + 1);
    if (!bytes) {
      ++counts.pending;
      ++counts.failures;
      continue;
    }
    std::optional<domain::CanonicalEvent> event;
    if (bytes->size() <= domain::kCanonicalEventBudget) {
      if (auto parsed = domain::read_canonical_event(std::string_view(*bytes));
          parsed && parsed->validate() && permits(*parsed))
        event = std::move(*parsed);
    }
    if (!event) {
      if (auto r = reject(path); !r) return std::unexpected(r.error());
      continue;
    }
    const auto mtime = mtime_of(st);
    Item item{path, std::move(*event), std::nullopt, mtime < opened};
    if (mtime <= now) item.age = std::chrono::duration_cast<std::chrono::milliseconds>(now - mtime);
    items.push_back(std::move(item));
  }
  // A failed increment turns the iterator into the end one and leaves the loop. Without this check
  // a listing that broke off would pass for a complete one.
  if (ec) return fail(ec.message());

  bool staled_any = false;
  const std::vector<Item*> taken = select(items, limits.events_per_pass);
  // A size of 0 would never move first forward, so at least 1 is used. Five events with a batch of
  // 2 go out as 2, 2 and 1.
  const std::size_t batch = std::max<std::size_t>(limits.events_per_batch, 1);
  for (std::size_t first = 0; first < taken.size(); first += batch) {
    const std::span<Item* const> part(taken.data() + first, std::min(batch, taken.size() - first));
    std::vector<EventStore::Offer> offers;
    offers.reserve(part.size());
    for (const Item* item : part) offers.push_back({item->event, item->predates_store});
    auto receipts = store.ingest_events_quiet(offers);
    if (receipts.size() != part.size()) return fail("event_batch_answer_mismatch");
    for (std::size_t k = 0; k < part.size(); ++k) {
      Item* item = part[k];
      const auto& receipt = receipts[k];
      // The store has the event before its file goes. If the process stops in between, the file is
      // still there and the event is offered again.
      if (receipt && receipt->consumed) {
        if (!fs::remove(item->path, ec) || ec)
          return fail(ec ? ec.message() : "inbox_file_vanished");
        ++counts.committed;
        continue;
      }
      if (!receipt) ++counts.failures;
      // An event not consumed waits in the inbox until its file is older than stale_after. The age
      // comes from the file's time, not from occurred_at.
      if (item->age && *item->age > limits.stale_after) {
        if (auto moved = move_into(item->path, stale_dir); !moved)
          return std::unexpected(moved.error());
        ++counts.stale;
        staled_any = true;
      } else {
        ++counts.pending;
      }
    }
  }
  if (rejected_any) prune(rejected_dir, limits);
  if (staled_any) prune(stale_dir, limits);
  return summary(counts);
}

}  // namespace tarv::providers
