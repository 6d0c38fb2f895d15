#pragma once
// The database schema and its ordered migrations. The schema version lives
// in SQLite's user_version; each step runs in its own transaction, so an
// interrupted migration resumes from the last completed step.

#include <cstdint>
#include <string_view>

#include "tarv/repository/error.hpp"

struct sqlite3;

namespace tarv::repository::schema {

inline constexpr std::int64_t version = 5;
inline constexpr std::string_view database_file = "sessions.sqlite3";

// Brings the database to `version`; "database_from_newer_version" for a
// negative or newer version (the file is left untouched); a failed step is
// reported as "migration N (name): <cause>".
Result<void> migrate(sqlite3* db);

// Start-up settlement: outbox deliveries left "dispatching" become
// "unknown" with "core_restarted_during_delivery".
Result<void> initialize(sqlite3* db);

}  // namespace tarv::repository::schema
