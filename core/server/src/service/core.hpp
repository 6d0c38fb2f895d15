#pragma once
// The running service: one `Core` shared by the accept loop, every
// connection and request task, the periodic tasks and the session runtime.

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/thread_pool.hpp>

#include "tarv/domain/program_report.hpp"
#include "tarv/protocol/hello.hpp"
#include "tarv/repository/repository.hpp"
#include "tarv/server/services.hpp"
#include "tarv/server/session_runtime.hpp"
#include "worker/latch.hpp"
#include "worker/signal.hpp"

namespace tarv::providers {
class CodexOptions;
}

namespace tarv::server {

class Core;

// Removes its launch id from `starting` when dropped.
class Starting {
 public:
  Starting(Core& core, std::string launch_id) : core_(&core), launch_id_(std::move(launch_id)) {}
  Starting(Starting&& o) noexcept
      : core_(std::exchange(o.core_, nullptr)), launch_id_(std::move(o.launch_id_)) {}
  Starting(const Starting&) = delete;
  ~Starting();

 private:
  Core* core_;
  std::string launch_id_;
};

// Removes its session id from `restarting` when dropped.
class RestartingSession {
 public:
  RestartingSession(Core& core, std::string session_id)
      : core_(&core), session_id_(std::move(session_id)) {}
  RestartingSession(RestartingSession&& o) noexcept
      : core_(std::exchange(o.core_, nullptr)), session_id_(std::move(o.session_id_)) {}
  RestartingSession(const RestartingSession&) = delete;
  ~RestartingSession();

 private:
  Core* core_;
  std::string session_id_;
};

// Cells of 10 by 20 in the colours of the theme `name`; graphite's for a
// name no theme has.
protocol::DisplayFacts theme_facts(std::string_view name);

// The pools that kinds of blocking work have to themselves, beside the
// shared one, so that slow work of one kind never holds up the others: a
// git run or a search of a big project waits up to 10 s, a holder start
// or a re-attachment seconds, and none of that may keep the store, a
// viewer's attach or a stop from their threads. A pool's threads are also
// the bound of its kind of work: beyond them, work waits its turn. A lane
// not given runs on the shared pool.
struct BlockingLanes {
  // File access, searches and git runs of the file, change and worktree
  // methods (4).
  boost::asio::thread_pool* files = nullptr;
  // Launches: the preparation, start and attach of a new holder (4).
  boost::asio::thread_pool* launches = nullptr;
  // Re-attachments of existing holders: the recovery of a launch, and the
  // restore or re-attach a viewer's attach needs (2).
  boost::asio::thread_pool* restores = nullptr;
  // The stops of a "core.shutdown", which has up to 8 in flight (8).
  boost::asio::thread_pool* stops = nullptr;
};

class Core {
 public:
  static constexpr std::size_t report_queue_limit = 4096;

  Core(std::filesystem::path data_dir, Services services, std::optional<protocol::CoreBuild> build,
       std::shared_ptr<repository::Repository> repository, std::shared_ptr<SessionRuntime> runtime,
       boost::asio::any_io_executor executor, boost::asio::thread_pool& blocking,
       BlockingLanes lanes = {});

  const std::filesystem::path data_dir;
  const std::string instance_id;
  Services services;
  const std::optional<protocol::CoreBuild> build;
  const std::shared_ptr<repository::Repository> repository;
  const std::shared_ptr<SessionRuntime> runtime;
  const boost::asio::any_io_executor executor;
  boost::asio::thread_pool& blocking;
  const BlockingLanes lanes;
  boost::asio::thread_pool& file_work() const { return lanes.files ? *lanes.files : blocking; }
  boost::asio::thread_pool& launch_work() const {
    return lanes.launches ? *lanes.launches : blocking;
  }
  boost::asio::thread_pool& restore_work() const {
    return lanes.restores ? *lanes.restores : blocking;
  }
  boost::asio::thread_pool& stop_work() const { return lanes.stops ? *lanes.stops : blocking; }

  // Fired (on the worker) 80 ms after the first "core.shutdown".
  Signal shutdown;
  // Opened (on the worker) when the first recovery scan has passed over
  // the launches a previous run left: until then a running holder may
  // still read as "unknown" rather than live.
  Latch first_scan_done;
  std::atomic<bool> shutting_down{false};

  // What each installed Codex program answered about its launch option,
  // kept for the life of the service.
  const std::shared_ptr<providers::CodexOptions> codex_options;

  // ---- desktop theme ----
  // Sets the reported theme; false when the word is unknown or unchanged.
  bool set_desktop_theme(std::string_view word);
  std::string resolved_desktop_theme() const;
  // The display facts a new holder's terminal starts with: cells of 10 by
  // 20 in the colours of the resolved desktop theme.
  protocol::DisplayFacts launch_facts() const;
  std::uint64_t theme_version() const;
  // `wake` runs (on the thread that set the theme, outside the lock) after
  // every change of the desktop theme, until the token is given back.
  std::uint64_t watch_theme(std::function<void()> wake);
  void unwatch_theme(std::uint64_t token);

  // ---- launches being started and sessions being restarted ----
  std::optional<Starting> try_enter_starting(const std::string& launch_id);
  bool is_starting(const std::string& launch_id) const;
  std::optional<RestartingSession> try_claim_restart(const std::string& session_id);
  bool is_restarting_session(const std::string& session_id) const;

  // ---- open connections, so that the end of the service can end them ----
  std::uint64_t add_connection(std::function<void()> close);
  void remove_connection(std::uint64_t token);
  // Ends every open connection (on the worker, once the accept loop is done).
  void close_connections();
  // Bytes the connections' read buffers hold together, so that many
  // clients announcing large frames cannot take the service's memory.
  std::atomic<std::uint64_t> read_buffer_bytes{0};

  // ---- reports read from terminals ----
  void push_report(ProgramReportRead report);
  std::deque<ProgramReportRead> take_reports();
  // `wake` runs (on the pushing thread) when a report lands in an empty
  // queue; an empty function stops the calls.
  void on_report_queued(std::function<void()> wake);

 private:
  friend class Starting;
  friend class RestartingSession;

  mutable std::mutex theme_mutex_;
  std::optional<std::string> theme_;
  std::uint64_t theme_version_ = 0;
  std::uint64_t next_theme_watch_ = 1;
  std::map<std::uint64_t, std::function<void()>> theme_watches_;

  mutable std::mutex starting_mutex_;
  std::set<std::string> starting_;
  mutable std::mutex restarting_mutex_;
  std::set<std::string> restarting_;
  std::shared_ptr<ProgramReports> reports_ = std::make_shared<ProgramReports>();
  std::mutex connections_mutex_;
  std::uint64_t next_connection_ = 1;
  std::map<std::uint64_t, std::function<void()>> connections_;
};

// A new version-4 UUID in lower-case hyphenated form.
std::string new_uuid();

// Wall-clock milliseconds since the epoch: 0 before it, saturating.
std::int64_t now_ms();

}  // namespace tarv::server
