#include "hooks/session_reader.hpp"

#include <sqlite3.h>

namespace tarv::providers::detail {

Result<SessionReader> SessionReader::open(const std::filesystem::path& database) {
  sqlite3* db = nullptr;
  const int rc =
      sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return fail(text);
  }
  if (sqlite3_busy_timeout(db, 250) != SQLITE_OK) {
    std::string text = sqlite3_errmsg(db);
    sqlite3_close(db);
    return fail(text);
  }
  return SessionReader(db);
}

SessionReader::SessionReader(SessionReader&& other) noexcept : db_(other.db_) {
  other.db_ = nullptr;
}

SessionReader::~SessionReader() {
  if (db_) sqlite3_close(db_);
}

Result<std::vector<std::optional<std::string>>> SessionReader::column(
    const char* sql, std::initializer_list<std::string_view> args) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) return fail(sqlite3_errmsg(db_));
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
  int i = 1;
  for (auto a : args)
    sqlite3_bind_text(st, i++, a.data(), static_cast<int>(a.size()), SQLITE_TRANSIENT);
  std::vector<std::optional<std::string>> out;
  for (;;) {
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return fail(sqlite3_errmsg(db_));
    if (sqlite3_column_type(st, 0) == SQLITE_NULL) {
      out.emplace_back();
    } else {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      out.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(st, 0))));
    }
  }
  return out;
}

Result<std::optional<std::string>> SessionReader::session_document(std::string_view session_id) {
  auto rows = column("SELECT document FROM sessions WHERE session_id=?1", {session_id});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::optional<std::string>{};
  return rows->front();
}

namespace {
std::vector<std::string> present(std::vector<std::optional<std::string>> rows) {
  std::vector<std::string> out;
  for (auto& r : rows)
    if (r) out.push_back(std::move(*r));
  return out;
}
}  // namespace

Result<std::vector<std::string>> SessionReader::live_candidates(std::string_view provider) {
  auto rows = column(
      "SELECT document FROM sessions WHERE archived=0 AND phase IN ('starting','running') "
      "AND provider_id=?1",
      {provider});
  if (!rows) return std::unexpected(rows.error());
  return present(std::move(*rows));
}

Result<std::vector<std::string>> SessionReader::identity_candidates(std::string_view provider,
                                                                    std::string_view identity) {
  auto rows = column(
      "SELECT document FROM sessions WHERE archived=0 AND provider_id=?1 AND "
      "provider_session_id=?2",
      {provider, identity});
  if (!rows) return std::unexpected(rows.error());
  return present(std::move(*rows));
}

Result<std::optional<std::string>> SessionReader::known_identity(std::string_view session_id) {
  auto rows = column(
      "SELECT json_extract(document,'$.details.provider_session_id') FROM sessions WHERE "
      "session_id=?1",
      {session_id});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::optional<std::string>{};
  return rows->front();
}

}  // namespace tarv::providers::detail
