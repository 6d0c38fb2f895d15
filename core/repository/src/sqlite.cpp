#include "sqlite.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace tarv::repository::sql {

namespace {
// Room for every statement a session's open and stop run besides the
// service's other work: with fewer, the least recently used went first and
// each open prepared its inserts and updates again (a quarter of a
// millisecond each, the generated columns and indexes of the session row
// being compiled anew).
constexpr std::size_t cache_size = 64;

// SQLite words a write the full disk refused as "disk I/O error", like a
// failing disk; the system's own error tells the two apart.
std::string with_system_error(sqlite3* db, std::string message) {
  const int code = sqlite3_extended_errcode(db) & 0xff;
  const int system = sqlite3_system_errno(db);
  if ((code == SQLITE_IOERR || code == SQLITE_CANTOPEN) && system != 0)
    message += std::string(": ") + std::strerror(system);
  return message;
}

Error error_of(sqlite3* db) { return Error(with_system_error(db, sqlite3_errmsg(db))); }
}  // namespace

// ---- Statement ----

Statement::Statement(sqlite3_stmt* stmt, Connection* owner, bool cached)
    : stmt_(stmt), owner_(owner), cached_(cached) {}

Statement::Statement(Statement&& other) noexcept
    : stmt_(other.stmt_),
      owner_(other.owner_),
      cached_(other.cached_),
      bind_error_(std::move(other.bind_error_)) {
  other.stmt_ = nullptr;
}

Statement::~Statement() {
  if (stmt_ == nullptr) return;
  if (cached_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    owner_->release(stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
}

Statement& Statement::bind(int index, std::string_view text) {
  if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK &&
      !bind_error_) {
    bind_error_ = error_of(owner_->db_);
  }
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK && !bind_error_) {
    bind_error_ = error_of(owner_->db_);
  }
  return *this;
}

Statement& Statement::bind_null(int index) {
  sqlite3_bind_null(stmt_, index);
  return *this;
}

Statement& Statement::bind_optional(int index, const std::optional<std::string>& text) {
  return text ? bind(index, std::string_view(*text)) : bind_null(index);
}

Result<bool> Statement::step() {
  if (bind_error_) return std::unexpected(*bind_error_);
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(error_of(owner_->db_));
}

Result<void> Statement::run() {
  for (;;) {
    auto row = step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return {};
  }
}

bool Statement::is_null(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::string Statement::text(int column) const {
  const auto* p = sqlite3_column_text(stmt_, column);
  const int n = sqlite3_column_bytes(stmt_, column);
  return p == nullptr ? std::string()
                      : std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

// ---- Connection ----

Result<Connection> Connection::open(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  // The store's own mutex serialises every use, so SQLite's is not needed.
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    Error e(db != nullptr ? with_system_error(db, sqlite3_errmsg(db)) : sqlite3_errstr(rc));
    sqlite3_close(db);
    return std::unexpected(e);
  }
  sqlite3_extended_result_codes(db, 1);
  return Connection(db, true);
}

Connection Connection::borrow(sqlite3* db) { return Connection(db, false); }

Connection::Connection(Connection&& other) noexcept
    : db_(other.db_), owned_(other.owned_), cache_(std::move(other.cache_)), clock_(other.clock_) {
  other.db_ = nullptr;
  other.cache_.clear();
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    owned_ = other.owned_;
    cache_ = std::move(other.cache_);
    other.cache_.clear();
    clock_ = other.clock_;
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() {
  for (auto& c : cache_) sqlite3_finalize(c.stmt);
  cache_.clear();
  if (db_ != nullptr && owned_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

Result<Statement> Connection::prepare(std::string_view sql) {
  ++clock_;
  for (auto& c : cache_) {
    if (c.sql == sql && !c.in_use) {
      c.in_use = true;
      c.used = clock_;
      return Statement(c.stmt, this, true);
    }
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
      SQLITE_OK) {
    return std::unexpected(error_of(db_));
  }
  // A statement already in use (a nested use of the same text) is not
  // cached twice; it lives for this one use.
  const bool busy_copy =
      std::any_of(cache_.begin(), cache_.end(), [&](const Cached& c) { return c.sql == sql; });
  if (busy_copy) return Statement(stmt, this, false);
  if (cache_.size() >= cache_size) {
    auto victim = cache_.end();
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
      if (!it->in_use && (victim == cache_.end() || it->used < victim->used)) victim = it;
    }
    if (victim == cache_.end()) return Statement(stmt, this, false);
    sqlite3_finalize(victim->stmt);
    cache_.erase(victim);
  }
  cache_.push_back(Cached{std::string(sql), stmt, true, clock_});
  return Statement(stmt, this, true);
}

void Connection::release(sqlite3_stmt* stmt) {
  for (auto& c : cache_) {
    if (c.stmt == stmt) {
      c.in_use = false;
      return;
    }
  }
}

Result<void> Connection::exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    Error e(with_system_error(db_, message != nullptr ? message : sqlite3_errmsg(db_)));
    sqlite3_free(message);
    return std::unexpected(e);
  }
  return {};
}

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }
std::int64_t Connection::total_changes() const { return sqlite3_total_changes64(db_); }

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

Error Connection::last_error() const { return error_of(db_); }

// ---- Transaction ----

Result<Transaction> Transaction::begin(Connection& conn) {
  if (auto r = conn.exec("BEGIN DEFERRED"); !r) return std::unexpected(r.error());
  return Transaction(conn);
}

Transaction::~Transaction() { rollback(); }

Result<void> Transaction::commit() {
  if (conn_ == nullptr) return {};
  auto r = conn_->exec("COMMIT");
  if (!r) {
    rollback();
    return r;
  }
  conn_ = nullptr;
  return {};
}

void Transaction::rollback() {
  if (conn_ != nullptr && conn_->in_transaction()) {
    (void)conn_->exec("ROLLBACK");
  }
  conn_ = nullptr;
}

// ---- Savepoint ----

Result<Savepoint> Savepoint::begin(Connection& conn) {
  if (auto r = conn.exec("SAVEPOINT unit"); !r) return std::unexpected(r.error());
  return Savepoint(conn);
}

Savepoint::~Savepoint() { undo(); }

Result<void> Savepoint::release() {
  if (conn_ == nullptr) return {};
  auto r = conn_->exec("RELEASE unit");
  if (!r) {
    undo();
    return r;
  }
  conn_ = nullptr;
  return {};
}

void Savepoint::undo() {
  // A failure that ended the whole transaction left no savepoint to undo.
  if (conn_ != nullptr && conn_->in_transaction()) {
    (void)conn_->exec("ROLLBACK TO unit");
    (void)conn_->exec("RELEASE unit");
  }
  conn_ = nullptr;
}

}  // namespace tarv::repository::sql
