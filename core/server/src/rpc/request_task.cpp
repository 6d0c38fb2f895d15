#include "rpc/request_task.hpp"

#include <array>
#include <chrono>
#include <cstdio>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "phone_link/remote_sidebar.hpp"
#include "rpc/admission.hpp"
#include "rpc/out.hpp"
#include "service/core.hpp"
#include "sessions/session_open.hpp"
#include "sessions/session_relaunch.hpp"
#include "tarv/json/json.hpp"
#include "tarv/protocol/disk_full.hpp"
#include "tarv/protocol/method_catalogue.hpp"
#include "tarv/protocol/operation_receipt.hpp"
#include "tarv/protocol/refusal.hpp"
#include "tarv/protocol/session_operations.hpp"
#include "tarv/protocol/session_queries.hpp"
#include "tarv/protocol/stored_params.hpp"
#include "worker/blocking.hpp"

namespace tarv::server {

namespace asio = boost::asio;

namespace {

constexpr std::array<std::string_view, 15> service_families = {
    "files.",        "changes.",  "worktree.",    "remote.",    "settings.",
    "workspace.",    "launcher.", "integration.", "attention.", "inbox.",
    "notification.", "system.",   "desktop.",     "session.",   "agent.",
};

bool in_service_family(std::string_view method) {
  for (auto prefix : service_families)
    if (method.starts_with(prefix)) return true;
  return false;
}

// Methods whose work is file access, a search or a git run: they may take
// seconds, so they run in the file lane, never in front of the store.
bool file_work_method(std::string_view method) {
  return method.starts_with("files.") || method.starts_with("changes.") ||
         method.starts_with("worktree.") || method == "remote.image";
}

Error store_error(const repository::Error& e) { return Error(e.message()); }

// A blocking job that ended without a result.
Error task_failed() { return Error("service_task_failed"); }

template <class T>
Result<T> read_mapped(const json::Value& params) {
  auto read = json::from_value<T>(params);
  if (!read) return fail(protocol::parameter_refusal(read.error()));
  return std::move(*read);
}

// A blocking job's answer; "service_task_failed" when it did not complete.
Result<json::Value> answered(std::optional<Result<json::Value>> done) {
  if (!done) return std::unexpected(task_failed());
  return std::move(*done);
}

asio::awaitable<Result<json::Value>> terminal_read(const std::shared_ptr<Core>& core,
                                                   const json::Value& params) {
  const json::Value* id = params.find("launch_id");
  if (!id || !id->is_string()) co_return fail("launch_id required");
  const std::string launch_id = id->as_string();
  auto runtime = core->runtime;
  auto job = [runtime, launch_id] { return runtime->terminal_text(launch_id); };
  // A relay whose history must be fetched from its holder again first
  // takes the restore lane, as a viewer's attach to it would.
  auto& pool = runtime->live_now(launch_id) ? core->blocking : core->restore_work();
  auto text = co_await run_blocking(pool, job);
  if (!text) co_return std::unexpected(task_failed());
  if (!*text) co_return std::unexpected(text->error());
  auto tail = diagnostic_text((*text)->text);
  json::Object result;
  result.set("text", std::move(tail.text));
  result.set("truncated", tail.truncated);
  result.set("launch_id", launch_id);
  result.set("cols", static_cast<unsigned>((*text)->cols));
  result.set("rows", static_cast<unsigned>((*text)->rows));
  co_return json::Value(std::move(result));
}

std::int64_t wall_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

// How long "core.status" and "session.list" wait for the first recovery
// scan.
constexpr auto status_scan_wait = std::chrono::seconds(2);

}  // namespace

asio::awaitable<Result<json::Value>> dispatch_request(const std::shared_ptr<Core>& core,
                                                      const std::string& method,
                                                      const json::Value& params) {
  auto repo = core->repository;
  auto runtime = core->runtime;
  if (method == "core.status") {
    // Before the first recovery scan a holder the last service left reads
    // as "unknown", so its session would not be counted as running: the
    // counts wait for that scan, briefly, since a slow scan must not make
    // the service look unresponsive.
    co_await core->first_scan_done.wait_until(std::chrono::steady_clock::now() + status_scan_wait);
    auto job = [core] { return handle_core_status(*core); };
    auto done = co_await run_blocking(core->blocking, job);
    co_return answered(std::move(done));
  }
  if (method == "session.list") {
    // The store marks what the last service left running "unknown" until
    // the first scan re-attaches it: a list taken before then would show
    // live programs as lost. It waits for that scan, briefly, as above.
    co_await core->first_scan_done.wait_until(std::chrono::steady_clock::now() + status_scan_wait);
    auto job = [repo]() -> Result<json::Value> {
      auto snapshot = repo->snapshot();
      if (!snapshot) return std::unexpected(store_error(snapshot.error()));
      return json::to_value(*snapshot);
    };
    auto done = co_await run_blocking(core->blocking, job);
    co_return answered(std::move(done));
  }
  if (method == "session.open") {
    auto open = read_mapped<protocol::OpenParams>(params);
    if (!open) co_return std::unexpected(open.error());
    // The canonical form, not the request's own text, is the receipt's payload.
    json::Value payload = json::to_value(*open);
    auto job = [core, open = std::move(*open), payload = std::move(payload)] {
      return open_session(*core, open, payload);
    };
    auto done = co_await run_blocking(core->launch_work(), job);
    co_return answered(std::move(done));
  }
  if (method == "session.stop") {
    auto stop = json::from_value<protocol::StopParams>(params);
    if (!stop) co_return fail(stop.error().text());
    auto job = [runtime, stop = std::move(*stop)] { return runtime->stop(stop); };
    auto done = co_await run_blocking(core->blocking, job);
    co_return answered(std::move(done));
  }
  if (method == "session.restart" || method == "session.restore") {
    if (!params.is_object()) co_return fail(std::string(protocol::params_must_be_object_text));
    auto job = [core, method, params] {
      return method == "session.restart" ? restart_session(*core, params)
                                         : restore_session(*core, params);
    };
    auto done = co_await run_blocking(core->launch_work(), job);
    co_return answered(std::move(done));
  }
  if (method == "operation.get") {
    auto ref = read_mapped<protocol::OperationRef>(params);
    if (!ref) co_return std::unexpected(ref.error());
    auto job = [repo, ref = std::move(*ref)]() -> Result<json::Value> {
      auto receipt = repo->operation(ref.caller_id, ref.request_id);
      if (!receipt) return std::unexpected(store_error(receipt.error()));
      return json::to_value(*receipt);
    };
    auto done = co_await run_blocking(core->blocking, job);
    co_return answered(std::move(done));
  }
  if (method == "terminal.read") co_return co_await terminal_read(core, params);
  if (method == "remote.sidebar") {
    auto job = [core] { return remote_sidebar(*core, wall_ms()); };
    auto done = co_await run_blocking(core->blocking, job);
    co_return answered(std::move(done));
  }
  if (method == "core.shutdown") co_return co_await handle_core_shutdown(core, params);
  if (method == "notification.claim" || method == "notification.retry" ||
      method == "notification.settle")
    co_return fail(std::string(protocol::method_not_public_text));
  if (in_service_family(method)) {
    if (!params.is_object()) co_return fail(std::string(protocol::params_must_be_object_text));
    auto checked = protocol::read_stored_params(method, params);
    if (checked.checked && checked.error)
      co_return fail(protocol::parameter_refusal(*checked.error));
    auto dispatcher = core->services.dispatcher;
    auto job = [dispatcher, method, params] { return dispatcher->run(method, params); };
    auto& pool = file_work_method(method) ? core->file_work() : core->blocking;
    auto done = co_await run_blocking(pool, job);
    co_return answered(std::move(done));
  }
  co_return fail("method_not_found: " + method);
}

asio::awaitable<void> request_task(std::shared_ptr<Core> core, std::shared_ptr<Out> out,
                                   json::Value id, std::string method, json::Value params,
                                   std::shared_ptr<void> permit) {
  auto answer = co_await dispatch_request(core, method, params);
  // A full disk is the user's to mend, and the window only says "disk
  // full": the log keeps which request it stopped and how.
  if (!answer && protocol::says_disk_full(answer.error().message))
    std::fprintf(stderr, "%s failed, the disk is full: %s\n", method.c_str(),
                 answer.error().message.c_str());
  std::string text;
  if (answer)
    text = protocol::success_reply(id, std::move(*answer));
  else
    text = co_await operation_failure(answer.error().message, id, core, method, params);
  (void)out->json(std::move(text));
  permit.reset();
}

namespace {

// One stop of a shutdown: confirmed when the stop answered within 4 s and
// the store shows the launch safely ended.
bool stop_confirmed(Core& core, const std::string& launch_id) {
  protocol::StopParams params{"tarv-core-shutdown", "shutdown-stop-" + new_uuid(), launch_id};
  auto stopped = core.runtime->stop(params);
  if (!stopped) return false;
  auto session = core.repository->session(launch_id);
  return session && session->physical_end_confirmed();
}

// How long a stopping shutdown waits for the first recovery scan; a scan
// that takes longer (hundreds of holders) leaves the rest to the holders'
// own recovery at the next start.
constexpr auto first_scan_wait = std::chrono::seconds(15);

struct StopTally {
  std::uint64_t stopped = 0;
  std::uint64_t remaining = 0;
  std::size_t running = 0;
};

}  // namespace

asio::awaitable<Result<json::Value>> handle_core_shutdown(const std::shared_ptr<Core>& core,
                                                          const json::Value& params) {
  auto read = read_mapped<protocol::CoreShutdownParams>(params);
  if (!read) co_return std::unexpected(read.error());
  // A service started by this very request has not yet found the holders
  // a previous run left: they count as live, and are stopped, only once
  // the first recovery scan has attached them again.
  bool scanned = false;
  if (read->stop_sessions)
    scanned = co_await core->first_scan_done.wait_until(std::chrono::steady_clock::now() +
                                                        first_scan_wait);
  auto repo = core->repository;
  auto read_live = [repo] { return repo->live_sessions(); };
  auto live = co_await run_blocking(core->blocking, read_live);
  protocol::CoreShutdownResult result{true, 0, 0};
  // Holders found by their processes because their files could not be
  // read: said by process id beside the counts, which they are not part of.
  json::Array unreadable_holders;
  if (!read->stop_sessions) {
    if (live && *live) result.remaining_live_sessions = (*live)->size();
  } else {
    if (!live) co_return std::unexpected(task_failed());
    if (!*live) co_return std::unexpected(store_error(live->error()));
    // Holders the first scan could not attach (their files damaged) would
    // outlive every stop below: they are found by their processes first.
    // Before that scan ends, an unattached holder may still be readable.
    if (scanned) {
      auto runtime = core->runtime;
      auto end_unreadable = [runtime] { return runtime->end_unattached_holders(); };
      auto ended = co_await run_blocking(core->blocking, end_unreadable);
      for (const pid_t pid : ended ? *ended : std::vector<pid_t>{}) {
        std::fprintf(stderr,
                     "core.shutdown ended holder process %d, whose files could not be read\n",
                     static_cast<int>(pid));
        unreadable_holders.push_back(json::Value(static_cast<std::int64_t>(pid)));
      }
    }
    auto ex = co_await asio::this_coro::executor;
    auto tally = std::make_shared<StopTally>();
    auto changed = std::make_shared<Signal>(ex);
    constexpr std::size_t max_in_flight = 8;
    for (const auto& session : **live) {
      while (tally->running >= max_in_flight) co_await changed->wait();
      ++tally->running;
      asio::co_spawn(
          ex,
          [core, tally, changed, launch_id = session.launch_id]() -> asio::awaitable<void> {
            auto job = [core, launch_id] { return stop_confirmed(*core, launch_id); };
            auto confirmed =
                co_await run_blocking_until(core->stop_work(), std::chrono::seconds(4), job);
            if (confirmed && *confirmed)
              ++tally->stopped;
            else
              ++tally->remaining;
            --tally->running;
            changed->notify();
          },
          asio::detached);
    }
    while (tally->running > 0) co_await changed->wait();
    result.stopped_sessions = tally->stopped;
    result.remaining_live_sessions = tally->remaining;
  }
  if (!core->shutting_down.exchange(true)) {
    asio::co_spawn(
        core->executor,
        [core]() -> asio::awaitable<void> {
          asio::steady_timer timer(core->executor, std::chrono::milliseconds(80));
          boost::system::error_code ec;
          co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
          core->shutdown.notify();
        },
        asio::detached);
  }
  auto answer = json::to_value(result);
  if (!unreadable_holders.empty())
    answer.as_object().set("ended_unreadable_holders", json::Value(std::move(unreadable_holders)));
  co_return answer;
}

}  // namespace tarv::server
