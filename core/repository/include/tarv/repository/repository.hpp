#pragma once
// The session store: the service's only durable state, one SQLite database
// ("sessions.sqlite3", WAL journal) in the data directory.
//
// Threads: `Repository` is shared (std::shared_ptr) by every task of the
// service and every public member may be called from any thread at any
// time. All of them block: they take the store's one mutex for their whole
// run (reads included) and do file I/O, so callers on an async runtime run
// them on its blocking pool. Each mutation is one deferred transaction;
// after its commit, and still under the mutex, it sends its `Change` on the
// broadcast, so receivers see changes in strictly increasing revision order
// and never before the data is committed. `sweep_due` is the only member
// read without the mutex.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarv/domain/agent_state.hpp"
#include "tarv/domain/canonical_event.hpp"
#include "tarv/domain/launch_phase.hpp"
#include "tarv/domain/physical_end.hpp"
#include "tarv/domain/program_report.hpp"
#include "tarv/domain/reduction.hpp"
#include "tarv/domain/session.hpp"
#include "tarv/json/value.hpp"
#include "tarv/protocol/handoff.hpp"
#include "tarv/protocol/operation_receipt.hpp"
#include "tarv/protocol/session_operations.hpp"
#include "tarv/protocol/session_update.hpp"
#include "tarv/protocol/workspace.hpp"
#include "tarv/repository/change.hpp"
#include "tarv/repository/environment.hpp"
#include "tarv/repository/error.hpp"
#include "tarv/repository/receipts.hpp"

namespace tarv::repository {

using domain::Session;
using protocol::Snapshot;

// One unarchived session as the turn-snapshot worker needs it.
struct TurnState {
  std::string launch_id;
  std::string workspace_path;
  domain::LaunchPhase phase = domain::LaunchPhase::Unknown;
  domain::AgentState agent_state = domain::AgentState::Unknown;
  friend bool operator==(const TurnState&, const TurnState&) = default;
};

// How the turn states are read: a few hundred rows at a time, each read
// under the store's lock on its own, so an operation that comes while the
// whole list is read waits for one short read, never for the whole list
// (tens of milliseconds over ten thousand sessions, on every change).
struct TurnStateReads {
  std::size_t rows = 256;
  // Runs between two reads, with the store's lock let go.
  std::function<void()> between;
};

// What one turn sweep did: the sessions it changed, and the providers it
// reported "no_hook_after_prompt" for (each once, in the order first met).
struct SweepReport {
  std::uint64_t changed = 0;
  std::vector<std::string> providers;
  // The hot agent sessions the sweep looked at: with none, only a change
  // of the store can give a later sweep anything to do.
  std::uint64_t hot = 0;
  friend bool operator==(const SweepReport&, const SweepReport&) = default;
};

// What became of one ingested agent event; `consumed` tells the inbox
// drain that the event's file may go.
struct EventReceipt {
  std::string event_id;
  std::uint64_t revision = 0;
  bool consumed = false;
  domain::Reduction outcome = domain::Reduction::Applied;
  friend bool operator==(const EventReceipt&, const EventReceipt&) = default;
};

// One event handed to a batch ingestion; `backlog` as for one event.
struct EventOffer {
  std::reference_wrapper<const domain::CanonicalEvent> event;
  bool backlog = false;
};

namespace detail {
struct Store;
struct RemovingFolders;
}  // namespace detail

// Held while a folder's files are being removed from disk: launches into
// that folder are refused until it is dropped (or the removal is finished).
class FolderRemoval {
 public:
  FolderRemoval() = default;
  FolderRemoval(FolderRemoval&& other) noexcept;
  FolderRemoval& operator=(FolderRemoval&& other) noexcept;
  FolderRemoval(const FolderRemoval&) = delete;
  FolderRemoval& operator=(const FolderRemoval&) = delete;
  ~FolderRemoval();
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  friend class Repository;
  FolderRemoval(std::shared_ptr<detail::RemovingFolders> folders, std::string path);
  void release();
  std::shared_ptr<detail::RemovingFolders> folders_;
  std::string path_;
};

// One live agent session whose metadata the agent integration refreshes.
struct MetadataTarget {
  std::string session_id;
  std::string launch_id;
  std::string cwd;
  std::string executable;
  std::string provider_session_id;
  std::string integration_revision;
  std::int64_t trigger = 0;
  friend bool operator==(const MetadataTarget&, const MetadataTarget&) = default;
};

// What a holder proved about its launch when the runtime attached to it or
// read its exit record.
struct HolderEvidence {
  std::string launch_id;
  std::optional<std::int32_t> exit_code;  // present once the program has exited
  std::uint32_t pid = 0;                  // the program's
  std::uint32_t holder_pid = 0;
  bool identity_matched = false;
};

class Repository {
 public:
  // Opens (creating when missing) "sessions.sqlite3" in `data_dir`, migrates
  // it, settles what the previous run left unfinished (outbox deliveries,
  // live launches become "unknown", open receipts become "unknown") and
  // returns the store. Called once per service process.
  static Result<std::shared_ptr<Repository>> open(const std::filesystem::path& data_dir,
                                                  Environment environment = {});

  Repository(const Repository&) = delete;
  Repository& operator=(const Repository&) = delete;
  ~Repository();

  // This installation's identity (a version-4 UUID kept in the database).
  [[nodiscard]] const std::string& host_id() const;
  [[nodiscard]] std::chrono::system_clock::time_point opened_at() const;
  [[nodiscard]] const Environment& environment() const;
  // The database's write-ahead log: every commit, of this store or of any
  // other connection to the file, writes to it.
  [[nodiscard]] std::filesystem::path write_ahead_log() const;

  // ---- revision and change broadcast ----

  // The snapshot and a receiver of every change committed after it, taken
  // atomically: no change is both in the snapshot and received, none is in
  // neither.
  Result<std::pair<Snapshot, ChangeReceiver>> subscribe();
  Result<std::uint64_t> revision();
  // Milliseconds since the epoch at which the turn sweep is due; the
  // largest int64 when none is. Read without the lock.
  [[nodiscard]] std::int64_t sweep_due() const;
  // `wake` is called (on the committing thread, without the lock) each time
  // the sweep deadline moves earlier; an empty function stops the calls.
  void on_sweep_due_lowered(std::function<void()> wake);

  // ---- receipts ----

  // A repeated request with the same content gets its stored receipt (in
  // whatever state), a new one nothing; the same ids with other content or
  // another method fail with the conflict text.
  Result<std::optional<OperationReceipt>> replay(std::string_view caller_id,
                                                 std::string_view request_id,
                                                 std::string_view method,
                                                 const json::Value& params);
  // "unknown_request" when no receipt is stored (serves "operation.get").
  Result<OperationReceipt> operation(std::string_view caller_id, std::string_view request_id);
  Result<std::optional<OperationReceipt>> operation_optional(std::string_view caller_id,
                                                             std::string_view request_id);

  // ---- hand-off receipts ("handoff.commit") ----

  // The stored outcome of a repeated commit, nothing for a new one.
  Result<std::optional<json::Value>> handoff_replay(const json::Value& params);
  // Checks the target once more and records the intent (nothing: deliver
  // now), or answers the outcome stored under the same ids (deliver
  // nothing).
  Result<std::optional<json::Value>> begin_handoff(const json::Value& params,
                                                   const protocol::HandoffCommitParams& commit,
                                                   const protocol::HandoffPreview& preview);
  // Settles the intent with how the delivery ended; the stored result.
  Result<json::Value> finish_handoff(const json::Value& params, std::uint64_t bytes_forwarded,
                                     std::optional<std::string> failure);

  // ---- launch and stop records ----

  // "session.open", "session.restore" or "session.restart": checks, the
  // live-session limit, the new "starting" record and its "accepted"
  // receipt, one revision and one Change. `params` is the request's
  // parameter object as received (it is what the receipt hashes).
  Result<Prepared> prepare_launch_operation(std::string_view method, const json::Value& params,
                                            const protocol::OpenParams& open);
  // Settles the launch's receipt with the start attempt's outcome and
  // records the runtime's view while the launch is still "starting".
  // Returns the receipt's new result object.
  Result<json::Value> finish_launch(std::string_view caller_id, std::string_view request_id,
                                    Session session, OperationState state,
                                    std::optional<std::string> error);
  // Records the "accepted" stop receipt (no revision, no Change).
  Result<Prepared> prepare_stop(const protocol::StopParams& params);
  // Settles the stop receipt from what the record says about the launch's
  // end: "succeeded" when ended with evidence, else "unknown".
  Result<json::Value> finish_stop(std::string_view caller_id, std::string_view request_id,
                                  std::string_view launch_id, std::optional<std::string> error);

  // ---- session documents ----

  // Merges the runtime's view of a launch into its stored record; the
  // store's business fields (details, agent state, title) are kept, and an
  // ended launch is never brought back by a late report.
  Result<void> update_session(Session session);
  // A holder's report of its launch's end (the phase and the exit code it
  // learned), read and merged under one lock so no change committed in
  // between (an agent event, an observation) is written back over.
  Result<void> record_launch_end(std::string_view launch_id, domain::LaunchPhase phase,
                                 std::optional<std::int32_t> exit_code);
  // The record whose current launch is `launch_id` ("unknown_launch").
  Result<Session> session(std::string_view launch_id);
  // The record of a session id ("unknown_session").
  Result<Session> session_by_id(std::string_view session_id);
  // The hot window: every always-hot session plus the 15 most active
  // others of each folder, the catalogues and the folder counts.
  Result<Snapshot> snapshot();
  // Unarchived launches in phase starting or running, in row order.
  Result<std::vector<Session>> live_sessions();
  // Unarchived launches in phase starting, running or unknown.
  Result<std::vector<Session>> recoverable_sessions();
  // A session changed while they are read is read as it stood at its own
  // read; the change's broadcast asks for another reading anyway.
  Result<std::vector<TurnState>> unarchived_turn_states(const TurnStateReads& reads = {});

  // ---- runtime observations (each a success whether or not it changed
  // anything; a change is persisted and broadcast) ----

  Result<void> observe_program(std::string_view launch_id, domain::ProgramReport report,
                               std::int64_t now_ms);
  Result<void> observe_input(std::string_view launch_id, bool choice, bool prompt,
                             std::int64_t now_ms);
  Result<void> observe_interrupt(std::string_view launch_id, bool ctrl_c, std::int64_t now_ms);
  Result<void> observe_terminal_title(std::string_view launch_id, std::string title,
                                      std::int64_t now_ms);
  // Records proved evidence that a launch's processes ended; returns the
  // record as stored afterwards.
  Result<Session> confirm_physical_end(std::string_view session_id, domain::PhysicalEnd evidence);
  // Settles missing hooks, held identities, held program states and stale
  // turns of every hot agent session in one transaction.
  Result<SweepReport> sweep_report(std::int64_t now_ms);

  // ---- agent events and integration records (event_ingestion.cpp,
  // integration_records.cpp) ----

  // Folds one agent event into its launch in one transaction. `backlog`:
  // the event was written before this store was opened.
  Result<EventReceipt> ingest_event_quiet(const domain::CanonicalEvent& event, bool backlog);
  // Folds a batch in one transaction, each event as its own unit: a refused
  // event takes back only its own writes. One answer per offer, in order;
  // broadcasts follow the commit.
  std::vector<Result<EventReceipt>> ingest_events_quiet(std::span<const EventOffer> offers);
  // A hook that found no launch: the provider's health record.
  Result<void> record_undelivered(std::string_view provider_id, std::string_view reason,
                                  std::int64_t at_ms);
  Result<bool> integration_consent(std::string_view provider_id);
  Result<std::optional<json::Value>> integration_diagnostic(std::string_view provider_id);
  // A ready diagnosis clears the provider's health record, only one seen
  // before `begun_at_ms` when the diagnosis says when it began.
  Result<void> record_integration_diagnostic(
      std::string_view provider_id, const json::Value& document,
      std::optional<std::int64_t> begun_at_ms = std::nullopt);

  // Completes and checks a "session.open" request from the stored launcher
  // catalogue before anything starts; writes nothing to the store.
  Result<void> prepare_launcher(protocol::OpenParams& open);

  // ---- integration methods (integration_methods.cpp) ----

  // "integration.list" and "integration.status": one record per built-in
  // agent launcher, or only the one a string "provider_id" names.
  Result<json::Value> list_integrations(const json::Value& params);
  // "integration.enable" and "integration.consent": records the user's
  // consent; a withdrawal clears the integration of running sessions.
  Result<json::Value> change_consent(std::string_view method, const json::Value& params);
  // An explicit installation's receipt: none when the installation may go
  // ahead, else the answer to give instead (a repeated request).
  Result<std::optional<json::Value>> begin_integration_install(const json::Value& params);
  Result<void> finish_integration_install(const json::Value& params, const json::Value& outcome);
  // Whether a launch may rely on the agent's integration: hook agents by
  // their diagnosis for the current revision, the others by consent.
  Result<bool> integration_ready(std::string_view provider_id);

  // ---- lifecycle records ----

  // "session.archive.ended" (idempotent per request identity).
  Result<json::Value> archive_ended_sessions(const json::Value& params);
  // Settles a restart receipt still at its stopping stage; anything else is
  // left alone.
  Result<void> finish_restart_outcome(std::string_view caller_id, std::string_view request_id,
                                      const Session& session, OperationState state,
                                      std::optional<std::string> error);
  // "session.folder.list": one page of a folder's sessions (a read).
  Result<json::Value> folder_sessions_page(const json::Value& params);
  // The stored outcome of an earlier business request with the same ids and
  // content, nothing for a new one, or the conflict error. Writes nothing.
  Result<std::optional<json::Value>> replay_business_mutation(std::string_view method,
                                                              const json::Value& params);
  // The store's business-method entry point. Returns none for a method the
  // store does not handle (the caller answers that the method does not
  // exist).
  std::optional<Result<json::Value>> business_command(std::string_view method,
                                                      const json::Value& params);

  // ---- sessions: reads, mutations and removal ----

  // "session.get", "session.archived.list", "inbox.list".
  Result<json::Value> find_session(const json::Value& params);
  Result<json::Value> archived_sessions(const json::Value& params);
  Result<json::Value> inbox();
  // The seven single-session mutations ("session.read", "attention.ack",
  // "session.rename", "session.archive", "session.dismiss",
  // "session.organize", "session.unarchive"): answer {"session", "revision"}.
  Result<json::Value> mutate_session(std::string_view method, const json::Value& params);
  // The same with the receipt keyed by `params` while the method's members
  // are read from `original` (the service's interaction path).
  Result<json::Value> mutate_session_with_original(std::string_view method,
                                                   const json::Value& params,
                                                   const json::Value& original);
  // "session.read", "attention.ack" and "session.dismiss" only, and only
  // when both objects carry the same caller and request ids. `params` are
  // the completed members the interaction reads; the receipt is keyed by
  // `original`, the request as it was sent.
  Result<json::Value> interact_session(std::string_view method, const json::Value& params,
                                       const json::Value& original);
  // Records the "session.archive" / "session.restart" intent ("accepted"
  // receipt) before the service stops anything; no revision.
  Result<Prepared> prepare_archive(const json::Value& params);
  Result<Prepared> prepare_restart(const json::Value& params);
  // "session.remove": archived, provably ended sessions, 1 to 64 at once.
  Result<json::Value> remove_sessions(const json::Value& params);
  // "session.recovery.plan": what may be done with a session now, and the
  // open request that would run it again (a read).
  Result<json::Value> recovery_plan(const json::Value& params);
  // Writes back a launch the runtime re-attached to (no exit code) or whose
  // holder recorded the program's exit, proven by the holder's evidence.
  Result<Session> recover_launch(Session session, const HolderEvidence& evidence);
  // Whether a launch id belongs to a removed session.
  Result<bool> is_removed_launch(std::string_view launch_id);
  // "session.search" and the folder look-ups.
  Result<json::Value> search_sessions(const json::Value& params);
  Result<std::vector<std::string>> session_folders();
  Result<bool> is_session_folder(std::string_view path);
  Result<std::vector<MetadataTarget>> metadata_targets();
  // Moves on whenever what `metadata_targets` lists may have changed (the
  // revision, and the title requests, which may change without one).
  Result<std::pair<std::uint64_t, std::int64_t>> metadata_version();
  // "session.reorder": pins and orders one folder's sessions as the user
  // arranged them in the sidebar; answers {"applied", "revision"}.
  Result<json::Value> reorder_sessions(const json::Value& params);

  // ---- workspaces and worktrees ----

  Result<json::Value> list_workspaces();
  Result<json::Value> upsert_workspace(const json::Value& params);
  // "workspace.remove" without sessions (refused while any refer to it).
  Result<json::Value> remove_workspace(const json::Value& params);
  Result<json::Value> reorder_workspaces(const json::Value& params);
  // "workspace.remove" with its provably ended sessions; the answer lists
  // "removed" session ids and "removed_launches", whose holder files the
  // service then purges.
  Result<json::Value> remove_workspace_with_sessions(const json::Value& params);
  Result<std::string> workspace_path(std::string_view workspace_id);
  Result<std::vector<Session>> workspace_sessions(std::string_view path);
  Result<protocol::Worktree> worktree(std::string_view path);
  Result<std::vector<std::string>> worktree_paths();
  // Records an adopted (or created) worktree under the request's receipt:
  // {"worktree": record}.
  Result<json::Value> add_worktree(std::string_view method, const json::Value& params,
                                   const protocol::Worktree& worktree);
  // Worktree creation in three steps around the git work. `begin` writes
  // the request's receipt as an open intent before git runs and answers
  // none; a request whose ids are already known gets its stored outcome
  // instead (an open or interrupted intent answers
  // "operation_result_unknown"), so git never runs twice for one request.
  // `finish` records the row and settles the receipt with {"worktree",
  // "copied"}; `abandon` drops the intent after the service has undone the
  // git work, so the same request may be tried again.
  Result<std::optional<json::Value>> begin_worktree_creation(const json::Value& params);
  Result<json::Value> finish_worktree_creation(const json::Value& params,
                                               const protocol::Worktree& worktree,
                                               const std::vector<std::string>& copied);
  Result<void> abandon_worktree_creation(const json::Value& params);
  // Checks, under the store's lock, that the worktree exists and every
  // session in its folder provably ended, and marks the folder as being
  // removed so no launch starts in it until the mark is dropped.
  Result<FolderRemoval> begin_worktree_removal(std::string_view path);
  // "worktree.remove" in the store: the worktree's row and its sessions.
  Result<json::Value> remove_worktree(const json::Value& params, std::string_view path);

  // ---- launchers ----

  Result<protocol::LauncherDefinition> launcher(std::string_view id);
  Result<json::Value> list_launchers();
  // "launcher.upsert", "launcher.remove", "launcher.cli_path",
  // "launcher.visibility", "launcher.windows_proxy".
  Result<json::Value> change_launcher(std::string_view method, const json::Value& params);

  // ---- the notification outbox ----

  // {"entries": due "pending" documents, at most 128, in row order}.
  Result<json::Value> pending_notifications(std::int64_t now_ms);
  // The earliest due time later than `now_ms` of a "pending" entry; none
  // when no entry waits for a later time.
  Result<std::optional<std::int64_t>> next_notification_due(std::int64_t now_ms);
  // `wake` is called (on the writing thread, inside its transaction, so
  // without blocking) with the due time of every entry this store writes
  // for a new delivery or withdrawal; an empty function stops the calls.
  void on_notification_due(std::function<void(std::int64_t due_ms)> wake);
  // "notification.get", "notification.by_platform", "notification.pending",
  // "notification.last_failure", "notification.claim", "notification.settle",
  // "notification.retry"; none changes the revision.
  Result<json::Value> notification_command(std::string_view method, const json::Value& params);

 private:
  explicit Repository(std::unique_ptr<detail::Store> store);
  std::unique_ptr<detail::Store> store_;
};

}  // namespace tarv::repository
