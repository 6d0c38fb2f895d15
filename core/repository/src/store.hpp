#pragma once
// The inside of `Repository`: the connection behind its one mutex, the
// broadcast, the host id and the sweep deadline, plus the `_locked`
// functions that every store operation shares. A `_locked` function expects
// the mutex to be held (and, for writes, the caller's transaction open).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "change_channel.hpp"
#include "row_changes.hpp"
#include "search_index.hpp"
#include "session_window.hpp"
#include "sqlite.hpp"
#include "tarv/domain/runtime_state.hpp"
#include "tarv/domain/session.hpp"
#include "tarv/json/json.hpp"
#include "tarv/platform/random_uuid.hpp"
#include "tarv/protocol/operation_receipt.hpp"
#include "tarv/protocol/session_update.hpp"
#include "tarv/repository/environment.hpp"
#include "tarv/repository/error.hpp"

namespace tarv::repository::detail {

inline constexpr std::int64_t no_sweep_due = std::numeric_limits<std::int64_t>::max();

// Folders whose files are being removed; shared with the FolderRemoval
// marks, which may outlive a request but not the process.
struct RemovingFolders {
  std::mutex mutex;
  std::multiset<std::string> paths;
  [[nodiscard]] bool contains(const std::string& path) {
    std::lock_guard lock(mutex);
    return paths.contains(path);
  }
};

Result<Generation> generation_locked(sql::Connection& c);

struct Store {
  sql::Connection conn;
  // Declared after the connection: it leaves the connection's hook before
  // the connection closes.
  RowChangeLog row_changes{conn.handle()};
  std::mutex mutex;
  std::string host_id;
  std::chrono::system_clock::time_point opened_at;
  std::shared_ptr<ChangeChannel> changes = ChangeChannel::create();
  std::atomic<std::int64_t> sweep_due{no_sweep_due};
  // Told when `sweep_due` moves earlier, so a sleeping sweep can wake.
  std::mutex sweep_wake_mutex;
  std::function<void()> sweep_wake;
  // Told when an outbox entry is written, with the time it falls due, so a
  // sleeping notification driver can wake for it.
  std::mutex outbox_wake_mutex;
  std::function<void(std::int64_t)> outbox_wake;
  Environment env;
  std::shared_ptr<RemovingFolders> removing = std::make_shared<RemovingFolders>();
  // The catalogue half of the last snapshot (no sessions, no counts), with
  // the database state it was read from.
  std::optional<std::pair<Generation, protocol::Snapshot>> snapshot_view;
  // The views of the sessions table kept up to date row by row: the
  // snapshot's sessions and folder counts, and the search's rows.
  SessionWindow session_window;
  SearchIndex search_view;

  explicit Store(sql::Connection c, Environment e) : conn(std::move(c)), env(std::move(e)) {}

  [[nodiscard]] std::int64_t now_ms() const;
  // Lowers the sweep deadline (atomic minimum).
  void lower_sweep_due(std::int64_t at);
  // Tells the notification driver that an entry falls due at `at`.
  void outbox_due(std::int64_t at);
  [[nodiscard]] std::optional<AgentTraits> agent(std::string_view provider_id) const;
  [[nodiscard]] domain::IdentityRules rules(std::string_view provider_id) const;
};

// ---- small shared helpers ----

// The system clock in ms since the epoch, 0 before it, saturating.
std::int64_t system_now_ms();
// The file name of a path ("" when none), for default titles.
std::string file_name_of(std::string_view path);

// Reading stored JSON documents; an unreadable one is an error.
Result<domain::Session> read_session(std::string_view text);
Result<domain::RuntimeState> read_runtime(std::string_view text);
Result<protocol::OperationReceipt> read_receipt(std::string_view text);
Result<json::Value> parse_json(std::string_view text);
Error json_error(const json::Error& e);

// ---- revision and broadcast ----

Result<std::uint64_t> current_revision_locked(sql::Connection& c);
Result<std::uint64_t> increment_revision(sql::Connection& c);
// A delta Change that upserts `sessions` at `revision`.
Change delta_change(std::uint64_t revision, std::vector<domain::Session> upsert);

// ---- receipts ----

Result<std::optional<protocol::OperationReceipt>> operation_locked(sql::Connection& c,
                                                                   std::string_view caller_id,
                                                                   std::string_view request_id);
Result<std::optional<protocol::OperationReceipt>> existing(sql::Connection& c,
                                                           std::string_view caller_id,
                                                           std::string_view request_id,
                                                           std::string_view method,
                                                           std::string_view hash);
Result<void> store_receipt(sql::Connection& c, const protocol::OperationReceipt& receipt);

// ---- session documents ----

Result<domain::Session> session_locked(sql::Connection& c, std::string_view launch_id);
Result<domain::Session> session_id_locked(sql::Connection& c, std::string_view session_id);
Result<std::optional<domain::Session>> session_id_optional(sql::Connection& c,
                                                           std::string_view session_id);
Result<std::vector<domain::Session>> sessions_where(sql::Connection& c, std::string_view sql);
Result<std::vector<domain::Session>> live_sessions_locked(sql::Connection& c);
Result<protocol::FolderSessionCounts> folder_session_counts_locked(sql::Connection& c);
Result<protocol::Snapshot> snapshot_locked(Store& s);

// ---- business records ----

Result<domain::RuntimeState> runtime_locked(sql::Connection& c, const domain::Session& session);
Result<void> put_runtime(sql::Connection& c, std::string_view session_id,
                         const domain::RuntimeState& runtime);
Result<void> persist_session(sql::Connection& c, const domain::Session& session,
                             const domain::RuntimeState* runtime);
Result<std::optional<domain::RuntimeState>> settle_runtime_end(Store& s, domain::Session& session,
                                                               bool exit_known, std::int64_t at);
Result<void> release_pending(Store& s, domain::Session& session, domain::RuntimeState& runtime,
                             std::optional<std::string_view> skip_event_id, bool backlog);
Result<void> outbox_transition(Store& s, const domain::Session& session,
                               const domain::RuntimeState& before,
                               const domain::RuntimeState& after, std::int64_t at, bool allowed);
Result<void> cancel_session_outbox(Store& s, std::string_view session_id);
Result<void> settle_recovered_launch_receipts(sql::Connection& c, const domain::Session& session);
// Stops of this launch whose outcome was unknown succeed once its end is
// proven; the caller holds the mutex inside an open transaction.
Result<void> settle_proven_stop_receipts(sql::Connection& c, const domain::Session& session);
Result<void> put_health(sql::Connection& c, std::string_view provider_id, std::string_view reason,
                        std::int64_t at);
Result<std::vector<protocol::Workspace>> workspaces_locked(sql::Connection& c);
Result<void> snapshot_catalogs(Store& s, protocol::Snapshot& snapshot);
Result<std::vector<protocol::Worktree>> worktrees_locked(sql::Connection& c);
Result<std::vector<protocol::LauncherDefinition>> stored_launchers(Store& s);
// The consent of a provider: no row means consent is given.
Result<bool> consent(sql::Connection& c, std::string_view provider_id);
// The request's starting title: none when absent or blank, else the title
// normalised, or "unsafe_session_title" when nothing acceptable remains.
Result<std::optional<std::string>> given_title(const protocol::OpenParams& open);
// Fills a new launch's details from the request and the earlier record.
Result<void> configure_session(Store& s, domain::Session& session, const protocol::OpenParams& open,
                               const std::optional<domain::Session>& existing);
Result<void> initialize_launch(Store& s, domain::Session& session,
                               const std::optional<domain::Session>& existing);

// ---- the business mutation frame ----

// New request: none; repeat: the stored answer; or the error.
Result<std::optional<json::Value>> cached_mutation(sql::Connection& c, std::string_view method,
                                                   const json::Value& params);
Result<void> finish_mutation(sql::Connection& c, std::string_view method, const json::Value& params,
                             const json::Value& answer);

}  // namespace tarv::repository::detail
