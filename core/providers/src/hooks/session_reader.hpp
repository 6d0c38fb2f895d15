#pragma once
// Read-only queries of the session database, for the emitter's routing.
// The connection waits at most 250 ms for a writer's lock and is closed
// before routing sleeps or returns.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tarv/domain/session.hpp"
#include "tarv/providers/result.hpp"

struct sqlite3;

namespace tarv::providers::detail {

class SessionReader {
 public:
  static Result<SessionReader> open(const std::filesystem::path& database);
  SessionReader(SessionReader&&) noexcept;
  SessionReader& operator=(SessionReader&&) = delete;
  ~SessionReader();

  // The document of one session; none when there is no row or it is null.
  Result<std::optional<std::string>> session_document(std::string_view session_id);
  // Unarchived starting or running launches of the provider.
  Result<std::vector<std::string>> live_candidates(std::string_view provider);
  // Unarchived launches of the provider carrying that provider identity.
  Result<std::vector<std::string>> identity_candidates(std::string_view provider,
                                                       std::string_view identity);
  Result<std::optional<std::string>> known_identity(std::string_view session_id);

 private:
  explicit SessionReader(sqlite3* db) : db_(db) {}
  Result<std::vector<std::optional<std::string>>> column(
      const char* sql, std::initializer_list<std::string_view> args);
  sqlite3* db_;
};

}  // namespace tarv::providers::detail
