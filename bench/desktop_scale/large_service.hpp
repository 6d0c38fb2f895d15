#pragma once
// A real service over a large store: the sessions and projects are written
// straight into the store's database in one transaction before the service
// starts (ten thousand launches through the service would take minutes and
// need as many terminals), then `tarv-core` is started on it in a scratch
// folder with a private home. Every seeded session has ended; a share of
// them finished unread (the activity board lists those) and the first
// `archived` ones are archived. Real sessions can be opened on top.

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "../common/private_environment.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/operations.hpp"
#include "tarv/domain/session.hpp"
#include "tarv/json/json.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::bench {

struct StoreShape {
  int sessions = 10000;
  int projects = 200;
  int archived = 0;      // sessions 0..archived-1
  int unread_every = 7;  // every n-th ended agent session is unread
};

inline std::string seeded_session(int i) { return "session-" + std::to_string(i); }
inline std::string seeded_launch(int i) { return "launch-" + std::to_string(i); }

class LargeService {
 public:
  explicit LargeService(const StoreShape& shape) : shape_(shape) {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/tarv-bench-scale-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    root_ = pattern;
    fs::create_directories(data());
    fs::permissions(data(), fs::perms::owner_all);
    for (int p = 0; p < shape.projects; ++p) fs::create_directories(project(p));
    use_private_environment(root_);
    ::setenv("TARV_DATA_DIR", data().c_str(), 1);
    seed();
    auto connected = client::CoreClient::connect(TARV_CORE_EXECUTABLE, data());
    if (!connected) std::abort();
    client_ = std::move(*connected);
  }
  LargeService(const LargeService&) = delete;
  LargeService& operator=(const LargeService&) = delete;
  ~LargeService() {
    json::Object stop;
    stop.set("stop_sessions", json::Value(true));
    (void)client_->request("core.shutdown", json::Value(std::move(stop)));
    client_->close();
    // The service may still be writing while it ends: try again briefly.
    std::error_code ignored;
    for (int attempt = 0; attempt < 50; ++attempt) {
      std::filesystem::remove_all(root_, ignored);
      if (!std::filesystem::exists(root_)) break;
      ::usleep(100'000);
    }
  }

  const StoreShape& shape() const { return shape_; }
  std::filesystem::path root() const { return root_; }
  std::filesystem::path data() const { return root_ / "data"; }
  std::filesystem::path project(int p) const {
    return root_ / "projects" / ("project-" + std::to_string(p));
  }
  client::CoreClient& client() { return *client_; }

  // Opens a real session running `program` in project `p`; its launch id.
  std::string open(int p, const std::string& program) {
    auto params = api::session_open_request(api::request_id(), project(p).string(), program, {},
                                            std::nullopt, std::nullopt);
    auto opened = api::operation_request<client::SessionOpen>(*client_, params, params.request_id);
    if (!opened) std::abort();
    return opened->session.launch_id;
  }

 private:
  static void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  }

  void seed() {
    {
      repository::Environment env;
      env.live_session_limit = 1u << 30;
      if (!repository::Repository::open(data(), env)) std::abort();
    }
    sqlite3* db = nullptr;
    if (sqlite3_open((data() / "sessions.sqlite3").c_str(), &db) != SQLITE_OK) std::abort();
    exec(db, "BEGIN");
    sqlite3_stmt* ws = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO workspaces VALUES(?1,?1,?2,?3)", -1, &ws, nullptr);
    for (int p = 0; p < shape_.projects; ++p) {
      const std::string path = project(p).string();
      const std::string title = "项目 " + std::to_string(p);
      sqlite3_bind_text(ws, 1, path.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ws, 2, title.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(ws, 3, p);
      if (sqlite3_step(ws) != SQLITE_DONE) std::abort();
      sqlite3_reset(ws);
    }
    sqlite3_finalize(ws);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO sessions(session_id,launch_id,document) VALUES(?1,?2,?3)",
                       -1, &st, nullptr);
    // Started one second apart, the newest a minute ago.
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    const std::int64_t first = now - 60'000 - std::int64_t{shape_.sessions} * 1000;
    for (int i = 0; i < shape_.sessions; ++i) {
      domain::Session s;
      s.session_id = seeded_session(i);
      s.launch_id = seeded_launch(i);
      s.cwd = project(i % shape_.projects).string();
      const bool agent = i % 3 != 0;
      s.executable = agent ? "/usr/local/bin/claude" : "/bin/bash";
      s.title = "修复解析模块的第 " + std::to_string(i) + " 个问题 parser bug " + std::to_string(i);
      s.phase = domain::LaunchPhase::Exited;
      s.exit_code = 0;
      s.details.launcher_id = agent ? "claude" : "terminal";
      if (agent) s.details.provider_id = "claude";
      s.details.workspace_id = s.cwd;
      s.details.started_at_ms = first + std::int64_t{i} * 1000;
      s.details.unread = agent && shape_.unread_every > 0 && i % shape_.unread_every == 1;
      s.details.archived = i < shape_.archived;
      if (s.details.archived) s.details.archived_at_ms = *s.details.started_at_ms + 500;
      const std::string doc = json::to_text(s);
      sqlite3_bind_text(st, 1, s.session_id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, s.launch_id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, doc.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) != SQLITE_DONE) std::abort();
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec(db, "COMMIT");
    sqlite3_close(db);
  }

  StoreShape shape_;
  std::filesystem::path root_;
  std::shared_ptr<client::CoreClient> client_;
};

}  // namespace tarv::bench
