#pragma once
// Shared helpers of the store tests: a private temporary folder removed at
// the end, a fixed clock, and builders for session records.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tarv/json/json.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::repository::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarv-store-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::filesystem::path db() const { return path_ / "sessions.sqlite3"; }

 private:
  std::filesystem::path path_;
};

// A clock the test moves by hand.
struct Clock {
  std::shared_ptr<std::atomic<std::int64_t>> now = std::make_shared<std::atomic<std::int64_t>>(1'700'000'000'000);
  std::function<std::int64_t()> fn() const {
    auto n = now;
    return [n] { return n->load(); };
  }
  void advance(std::int64_t ms) const { *now += ms; }
  std::int64_t ms() const { return now->load(); }
};

inline std::shared_ptr<Repository> open_store(const TempDir& dir, Environment env = {}) {
  auto repo = Repository::open(dir.path(), std::move(env));
  if (!repo) ADD_FAILURE() << "open failed: " << repo.error().message();
  return repo ? *repo : nullptr;
}

inline json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  if (!v) ADD_FAILURE() << "bad JSON in test: " << text;
  return v ? *v : json::Value();
}

// Raw SQL on the database file, for fixtures and inspection.
class RawDb {
 public:
  explicit RawDb(const std::filesystem::path& file) { sqlite3_open(file.c_str(), &db_); }
  RawDb(const RawDb&) = delete;
  ~RawDb() { sqlite3_close(db_); }
  void exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      ADD_FAILURE() << "SQL failed: " << (err ? err : "?") << "\n" << sql;
    }
    sqlite3_free(err);
  }
  // The first column of the first row as text ("" when none or NULL).
  std::string text(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "SQL failed: " << sqlite3_errmsg(db_) << "\n" << sql;
      return out;
    }
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0) != nullptr) {
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
    return out;
  }
  std::int64_t integer(const std::string& sql) { return std::stoll(text(sql).empty() ? "0" : text(sql)); }
  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace tarv::repository::testing
