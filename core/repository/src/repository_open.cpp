// Opening the store, the revision, subscription and receipt look-ups.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "store.hpp"
#include "tarv/protocol/disk_full.hpp"
#include "tarv/repository/repository.hpp"
#include "tarv/repository/schema.hpp"

namespace tarv::repository {

using detail::Store;

namespace {

Result<std::string> host_identity(sql::Connection& c) {
  std::string id;
  {
    auto st = c.prepare("SELECT value FROM meta WHERE key='host_id'");
    if (!st) return std::unexpected(st.error());
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    id = *row ? st->text(0) : platform::random_uuid();
  }
  auto put = c.prepare("INSERT OR IGNORE INTO meta VALUES('host_id',?1)");
  if (!put) return std::unexpected(put.error());
  put->bind(1, id);
  if (auto r = put->run(); !r) return std::unexpected(r.error());
  return id;
}

// Launches the previous run left starting or running can no longer be
// vouched for; the recovery scan settles them.
Result<void> mark_previous_launches_unknown(Repository& repo) {
  auto live = repo.live_sessions();
  if (!live) return std::unexpected(live.error());
  for (auto& session : *live) {
    if (!domain::is_live(session.phase)) continue;
    session.phase = domain::LaunchPhase::Unknown;
    if (auto r = repo.update_session(std::move(session)); !r) return r;
  }
  return {};
}

// The database holds the user's sessions: it is created owner-only from the
// start (SQLite gives its WAL and shared-memory files the database file's
// mode), and a symbolic link in its place is refused rather than followed.
Result<void> create_private_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(file.string() + ": " + std::strerror(errno));
  ::close(fd);
  return {};
}

// A damaged store is refused before anything writes to it: a migration,
// a journal change or a settled receipt on a broken page could turn damage
// that a copy or `.recover` still mends into loss. The check reads every
// page's structure (not index contents against their tables), which is
// fast enough for every start.
// A check that a full disk kept from running says so: the store may be
// whole.
Error check_failed(const std::filesystem::path& file, const Error& error) {
  const std::string where = file.string() + ": " + error.message();
  return Error(protocol::says_disk_full(error.message()) ? where : "database_damaged: " + where);
}

Result<void> check_undamaged(sql::Connection& c, const std::filesystem::path& file) {
  auto st = c.prepare("PRAGMA quick_check(10)");
  if (!st) return std::unexpected(check_failed(file, st.error()));
  std::string found;
  for (;;) {
    auto row = st->step();
    if (!row) return std::unexpected(check_failed(file, row.error()));
    if (!*row) break;
    const std::string line = st->text(0);
    if (line == "ok") return {};
    if (!found.empty()) found += "; ";
    found += line;
  }
  return fail("database_damaged: " + file.string() + ": " + found);
}

}  // namespace

// Receipts the previous run left unfinished: their outcome cannot be known
// any more. Changes no revision and sends nothing.
Result<void> settle_unfinished_receipts(Store& s) {
  std::lock_guard lock(s.mutex);
  std::vector<OperationReceipt> receipts;
  {
    auto st = s.conn.prepare("SELECT document FROM operations");
    if (!st) return std::unexpected(st.error());
    for (;;) {
      auto row = st->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      auto receipt = detail::read_receipt(st->text(0));
      if (!receipt) return std::unexpected(receipt.error());
      receipts.push_back(std::move(*receipt));
    }
  }
  auto tx = sql::Transaction::begin(s.conn);
  if (!tx) return std::unexpected(tx.error());
  for (auto& receipt : receipts) {
    if (receipt.state != OperationState::Accepted && receipt.state != OperationState::Pending)
      continue;
    receipt.state = OperationState::Unknown;
    receipt.error = std::string(restart_unconfirmed_text);
    if (receipt.result && receipt.result->is_object()) {
      auto& result = receipt.result->as_object();
      result.set("operation_state", "unknown");
      if (json::Value* session = result.find("session");
          session != nullptr && session->is_object()) {
        session->as_object().set("phase", "unknown");
      }
    }
    if (auto r = detail::store_receipt(s.conn, receipt); !r) return r;
  }
  return tx->commit();
}

Result<std::shared_ptr<Repository>> Repository::open(const std::filesystem::path& data_dir,
                                                     Environment environment) {
  const auto file = data_dir / schema::database_file;
  if (auto r = create_private_file(file); !r) return std::unexpected(r.error());
  auto conn = sql::Connection::open(file);
  if (!conn) return std::unexpected(conn.error());
  if (sqlite3_busy_timeout(conn->handle(), 3000) != SQLITE_OK)
    return std::unexpected(conn->last_error());
  if (auto r = check_undamaged(*conn, file); !r) return std::unexpected(r.error());
  if (auto r = conn->exec("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;"); !r)
    return std::unexpected(r.error());
  // In WAL mode, NORMAL syncs at checkpoints rather than at every commit:
  // the file stays consistent whatever fails, and a commit is lost only if
  // the machine itself goes down within moments of it. That leaves nothing
  // the next start cannot settle: every launch of an earlier boot is proven
  // ended by the boot id, and a request whose receipt went missing runs
  // again under its ids. A sync on every commit would sit on the path of
  // each session open.
  if (auto r = conn->exec("PRAGMA synchronous=NORMAL;"); !r) return std::unexpected(r.error());
  if (auto r = schema::migrate(conn->handle()); !r) return std::unexpected(r.error());
  if (auto r = schema::initialize(conn->handle()); !r) return std::unexpected(r.error());
  auto host = host_identity(*conn);
  if (!host) return std::unexpected(host.error());

  auto store = std::make_unique<Store>(std::move(*conn), std::move(environment));
  store->host_id = std::move(*host);
  store->opened_at = std::chrono::system_clock::now();
  std::shared_ptr<Repository> repo(new Repository(std::move(store)));

  if (auto r = mark_previous_launches_unknown(*repo); !r) return std::unexpected(r.error());
  if (auto r = settle_unfinished_receipts(*repo->store_); !r) return std::unexpected(r.error());
  return repo;
}

Repository::Repository(std::unique_ptr<Store> store) : store_(std::move(store)) {}
Repository::~Repository() = default;

const std::string& Repository::host_id() const { return store_->host_id; }
std::chrono::system_clock::time_point Repository::opened_at() const { return store_->opened_at; }
const Environment& Repository::environment() const { return store_->env; }
std::filesystem::path Repository::write_ahead_log() const {
  const char* main = sqlite3_db_filename(store_->conn.handle(), "main");
  return std::filesystem::path(std::string(main ? main : "") + "-wal");
}
std::int64_t Repository::sweep_due() const {
  return store_->sweep_due.load(std::memory_order_acquire);
}
void Repository::on_sweep_due_lowered(std::function<void()> wake) {
  std::lock_guard lock(store_->sweep_wake_mutex);
  store_->sweep_wake = std::move(wake);
}

Result<std::uint64_t> Repository::revision() {
  std::lock_guard lock(store_->mutex);
  return detail::current_revision_locked(store_->conn);
}

Result<std::pair<Snapshot, ChangeReceiver>> Repository::subscribe() {
  std::lock_guard lock(store_->mutex);
  ChangeReceiver receiver = store_->changes->subscribe();
  auto snap = detail::snapshot_locked(*store_);
  if (!snap) return std::unexpected(snap.error());
  return std::pair<Snapshot, ChangeReceiver>(std::move(*snap), std::move(receiver));
}

Result<std::optional<OperationReceipt>> Repository::replay(std::string_view caller_id,
                                                           std::string_view request_id,
                                                           std::string_view method,
                                                           const json::Value& params) {
  if (!valid_request_identity(caller_id, request_id)) return fail("invalid_request_identity");
  std::lock_guard lock(store_->mutex);
  const std::string hash = payload_hash(params);
  return detail::existing(store_->conn, caller_id, request_id, method, hash);
}

Result<OperationReceipt> Repository::operation(std::string_view caller_id,
                                               std::string_view request_id) {
  auto found = operation_optional(caller_id, request_id);
  if (!found) return std::unexpected(found.error());
  if (!*found) return fail("unknown_request");
  return std::move(**found);
}

Result<std::optional<OperationReceipt>> Repository::operation_optional(
    std::string_view caller_id, std::string_view request_id) {
  std::lock_guard lock(store_->mutex);
  return detail::operation_locked(store_->conn, caller_id, request_id);
}

}  // namespace tarv::repository
