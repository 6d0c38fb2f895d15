// The session runtime over holders: a launch is prepared in the store,
// its holder started and attached, and its outcome recorded under the
// request's receipt; a stop sends the holder its stop command and settles
// its receipt from what the store then knows of the end.

#include <sys/socket.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "parts.hpp"
#include "tarv/holder/files.hpp"
#include "tarv/platform/process_identity.hpp"
#include "tarv/protocol/disk_full.hpp"
#include "tarv/protocol/key_probe.hpp"
#include "tarv/repository/repository.hpp"
#include "tarv/runtime/holder_runtime.hpp"
#include "tarv/vt/virarez.h"

namespace tarv::runtime {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto ready_interval = 10ms;
constexpr auto stop_limit = 3s;

Error from_store(const repository::Error& e) { return Error(e.message()); }

std::string start_failed_message(const std::string& text) {
  return text.starts_with(start_failed_prefix) ? text : std::string(start_failed_prefix) + text;
}

std::string unknown_message(const std::string& text) {
  return "launch_result_unknown: " + text + "; query the original request";
}

class HolderRuntime final : public server::SessionRuntime {
 public:
  HolderRuntime(std::filesystem::path data_dir, std::shared_ptr<repository::Repository> repo)
      : data_dir_(std::move(data_dir)),
        repo_(std::move(repo)),
        reactor_(std::make_shared<HolderReactor>()) {}

  ~HolderRuntime() override {
    // Holders outlive the service: only the connections are closed, which
    // ends every link; the reactor settles them all before it stops, while
    // the rest of the runtime is still whole.
    std::map<std::string, Running> running;
    {
      std::lock_guard lock(mutex_);
      running.swap(running_);
    }
    for (auto& [id, r] : running) {
      std::lock_guard lock(r.live->writer_mutex);
      if (r.live->writer) ::shutdown(r.live->writer.get(), SHUT_RDWR);
    }
    reactor_->stop();
  }

  Result<json::Value> open_operation(const protocol::OpenParams& params, const json::Value& payload,
                                     std::string_view method) override {
    protocol::key_probe::stamp("open.begin");
    auto prepared = repo_->prepare_launch_operation(method, payload, params);
    if (!prepared) return std::unexpected(from_store(prepared.error()));
    if (const auto* receipt = prepared->receipt()) return replayed(*receipt);
    protocol::key_probe::stamp("open.stored");
    domain::Session session = *prepared->session();
    // However the open ends, a launch it leaves unattached is the
    // recovery's to retry. Declared before the claim, so it runs after the
    // claim is released.
    RecoveryNeeded after_open(*this);
    const Claim claim(*this, session.launch_id);

    auto started = start_holder(data_dir_, *repo_, session, params, choices(session.executable));
    if (!started)
      return start_failed(params, session, start_failed_message(started.error().message));
    const holder::Spec& spec = started->spec;
    protocol::key_probe::stamp("open.holder_started");
    Result<Attached> attached = attach_new_holder(session, *started);
    protocol::key_probe::stamp("open.attached");
    if (!attached)
      return attach_failed(params, std::move(session), *started, attached.error().message);
    // The holder read its environment when it started the program; the
    // spec keeps only what re-attaching needs.
    if (auto d = drop_spec_environment(data_dir_, spec); !d)
      std::fprintf(stderr, "holder spec environment kept for %s: %s\n", session.launch_id.c_str(),
                   d.error().message.c_str());
    protocol::key_probe::stamp("open.spec_trimmed");

    session.phase = domain::LaunchPhase::Running;
    session.pid = attached->live->pid;
    auto finished = repo_->finish_launch(params.caller_id, params.request_id, session,
                                         protocol::OperationState::Succeeded, std::nullopt);
    protocol::key_probe::stamp("open.finished");
    run_reader(std::move(*attached));
    if (!finished) return std::unexpected(from_store(finished.error()));
    // Attached and recorded running: the scan has nothing to do for it, and
    // a pass now would read the store just as the client attaches.
    after_open.dismiss();
    return std::move(*finished);
  }

  Result<json::Value> stop(const protocol::StopParams& params) override {
    auto prepared = repo_->prepare_stop(params);
    if (!prepared && protocol::says_disk_full(prepared.error().message()))
      return stop_unrecorded(params, from_store(prepared.error()));
    if (!prepared) return std::unexpected(from_store(prepared.error()));
    if (const auto* receipt = prepared->receipt()) return replayed(*receipt);
    const auto deadline = Clock::now() + stop_limit;
    auto finish = [&](std::optional<std::string> error) -> Result<json::Value> {
      auto r = repo_->finish_stop(params.caller_id, params.request_id, params.launch_id,
                                  std::move(error));
      if (!r) return std::unexpected(from_store(r.error()));
      return std::move(*r);
    };
    auto session = repo_->session(params.launch_id);
    if (!session) return std::unexpected(from_store(session.error()));
    if (session->physical_end_confirmed()) return finish(std::nullopt);

    auto live = find_live(*session, deadline);
    if (!live) {
      // Whatever step of the recovery ran out of time, the stop's own
      // deadline is what passed.
      if (Clock::now() >= deadline) return finish("stop_exact_recovery_deadline");
      // A holder whose files cannot be read still runs its program: it is
      // found by its process and ended, and said with its process id.
      std::string why = live.error().message;
      auto ended = end_holder_by_spec_path(holder::paths(data_dir_.string(), params.launch_id).spec,
                                           deadline);
      if (!ended) return finish(why);
      why += "; its holder (process " + std::to_string(ended->pid) +
             ") could not be read and was ended";
      // Nothing else will ever see this end: no reader is attached and the
      // files the recovery reads are what is damaged.
      if (ended->gone) {
        if (auto r = repo_->confirm_physical_end(
                session->session_id,
                domain::PhysicalEnd{session->launch_id, domain::PhysicalEndReason::ProcessesAbsent,
                                    store_now(*repo_)});
            !r)
          std::fprintf(stderr, "end of %s not recorded: %s\n", params.launch_id.c_str(),
                       r.error().message().c_str());
      }
      return finish(why);
    }
    // No other write reaches the holder between the check below and the
    // stop frame.
    std::unique_lock control((*live)->control, std::defer_lock);
    if (!control.try_lock_until(deadline)) return finish("stop_command_queue_deadline");
    auto again = repo_->session(params.launch_id);
    if (!again) return std::unexpected(from_store(again.error()));
    if (again->physical_end_confirmed()) return finish(std::nullopt);
    (*live)->stop_asked();
    if (auto w = (*live)->holder_write_until(1, protocol::frame_kind::close, {}, deadline); !w) {
      if (Clock::now() >= deadline) return finish("stop_dispatch_deadline_result_unknown");
      return finish(w.error().message);
    }
    (*live)->wait_ended(deadline);
    return finish(std::nullopt);
  }

  // A stop whose receipt cannot be written on a full disk still ends the
  // program (which may be what fills the disk): the answer is the store's
  // refusal, saying the program was stopped all the same; its end is
  // recorded by the recovery once there is space again.
  Result<json::Value> stop_unrecorded(const protocol::StopParams& params, Error refusal) {
    const auto deadline = Clock::now() + stop_limit;
    std::shared_ptr<Live> live;
    {
      std::lock_guard lock(mutex_);
      if (auto it = running_.find(params.launch_id); it != running_.end()) live = it->second.live;
    }
    if (!live) return std::unexpected(std::move(refusal));
    std::unique_lock control(live->control, std::defer_lock);
    if (!control.try_lock_until(deadline)) return std::unexpected(std::move(refusal));
    live->stop_asked();
    if (auto w = live->holder_write_until(1, protocol::frame_kind::close, {}, deadline); !w)
      return std::unexpected(std::move(refusal));
    live->wait_ended(deadline);
    refusal.message += "; the program was stopped, its end is recorded once there is space";
    return std::unexpected(std::move(refusal));
  }

  std::vector<pid_t> end_unattached_holders() override {
    std::set<std::string> kept;
    {
      std::lock_guard lock(mutex_);
      for (const auto& [id, r] : running_) kept.insert("h-" + holder::file_key(id) + ".json");
      for (const auto& id : starting_) kept.insert("h-" + holder::file_key(id) + ".json");
    }
    return end_holders_in(data_dir_, [&](const std::string& name) { return kept.contains(name); });
  }

  Result<server::TerminalText> terminal_text(std::string_view launch_id) override {
    auto session = repo_->session(launch_id);
    if (!session) return std::unexpected(from_store(session.error()));
    std::shared_ptr<Live> live;
    {
      std::lock_guard lock(mutex_);
      if (auto it = running_.find(std::string(launch_id)); it != running_.end())
        live = it->second.live;
    }
    if (!live) return server::fail("launch_not_attached");
    // The text holds the scrollback: a model that dropped some asks the
    // holder for it, and drops it again once read if nobody watches.
    if (live->needs_snapshot())
      if (auto r = take_snapshot(live); !r)
        std::fprintf(stderr, "terminal text of %s without the holder's history: %s\n",
                     live->launch_id.c_str(), r.error().message.c_str());
    std::lock_guard lock(live->mutex);
    auto text = live->terminal.format(VIRAREZ_FORMAT_PLAIN, true);
    if (!text) return server::fail(text.error().message);
    server::TerminalText out{std::move(*text), live->terminal.cols(), live->terminal.rows()};
    live->unwatch_if_alone_locked();
    return out;
  }

  // Re-attaches a launch whose holder outlived the service that started it,
  // or settles it with the proof of its end.
  void recover(const domain::Session& session, bool first_scan) override {
    // A launch still starting belongs to its open operation, which may be
    // attaching to its holder right now; a holder accepts one controller.
    // (A launch left starting by an earlier run reads as unknown once the
    // store is opened again.)
    if (session.phase == domain::LaunchPhase::Starting) return;
    auto r = recover_one(session.launch_id, false);
    if (!r && first_scan)
      std::fprintf(stderr, "runtime recovery %s remains unknown: %s\n", session.launch_id.c_str(),
                   r.error().message.c_str());
  }

  Result<void> check_cache_removal(std::string_view launch_id) override {
    const std::string id(launch_id);
    {
      // A launch being started or recovered may be writing its files now.
      std::lock_guard lock(mutex_);
      if (starting_.contains(id)) return server::fail("physical_execution_not_confirmed_exited");
    }
    auto session = repo_->session(id);
    if (!session) return std::unexpected(from_store(session.error()));
    if (session->physical_end_confirmed()) return {};
    if (session->phase == domain::LaunchPhase::Starting)
      return server::fail("physical_execution_not_confirmed_exited");
    const auto paths = holder::paths(data_dir_.string(), id);
    std::error_code ec;
    const bool spec_exists = std::filesystem::exists(paths.spec, ec);
    if (ec) return server::fail(paths.spec + ": " + ec.message());
    if (!spec_exists) {
      auto reboot = confirm_previous_boot(*repo_, *session);
      if (!reboot) return std::unexpected(reboot.error());
      if (*reboot) return {};
      auto never = confirm_never_created_spec(*repo_, data_dir_, *session, tracked(id) != nullptr);
      if (!never) return std::unexpected(never.error());
      if (*never) return {};
      return server::fail("physical_execution_not_confirmed_exited");
    }
    auto spec = read_launch_spec(data_dir_, id);
    if (!spec) return std::unexpected(spec.error());
    if (spec->host_id != repo_->host_id() || spec->launch_id != id ||
        spec->session_id != session->session_id)
      return server::fail("runtime_cache_identity_mismatch");
    auto done = holder::completed(*spec);
    if (done && *done) {
      auto r = record_completed(*repo_, *session, (*done)->welcome);
      if (!r) return std::unexpected(r.error());
      return {};
    }
    auto reason = confirm_absent_reason(*repo_, *session, *spec);
    if (!reason) return std::unexpected(reason.error());
    if (*reason) return {};
    if (!done) return server::fail(done.error().message);
    return server::fail("physical_execution_not_confirmed_exited");
  }

  // The relay a viewer attaches to: the tracked one (an ended relay still
  // shows its last screen to observers), else the launch re-attached.
  Result<std::shared_ptr<server::LiveRelay>> live(std::string_view launch_id) override {
    const std::string id(launch_id);
    auto tracked = [&]() -> std::shared_ptr<Live> {
      std::lock_guard lock(mutex_);
      auto it = running_.find(id);
      return it == running_.end() ? nullptr : it->second.live;
    };
    if (auto live = tracked(); live && !ended(live)) {
      if (!live->needs_snapshot()) return live;
      // Nobody watched it and its model dropped history the holder keeps.
      if (auto r = take_snapshot(live); !r)
        std::fprintf(stderr, "viewer of %s gets the kept history only: %s\n", id.c_str(),
                     r.error().message.c_str());
      if (!ended(live)) return live;
    }
    auto session = repo_->session(id);
    if (!session) {
      // Without the store's record nothing about the launch can be proven;
      // an ended relay still shows what it last showed.
      if (auto live = tracked()) return live;
      return std::unexpected(from_store(session.error())
                                 .context("launch_not_attached: physical execution unavailable"));
    }
    if (session->physical_end_confirmed()) {
      auto live = tracked();
      if (live && !partial(live)) return live;
      // An ended relay that had dropped history: the holder's final screen
      // (its exit record) is whole.
      auto restored = restore_finished(*session);
      if (!restored && live) return live;
      return restored;
    }
    {
      // A launch being opened is attached by its open.
      std::unique_lock lock(mutex_);
      starting_changed_.wait_for(lock, stop_limit, [&] { return !starting_.contains(id); });
    }
    if (auto live = tracked(); live && !ended(live)) return live;
    if (auto r = recover_one(id, true); !r) return std::unexpected(r.error());
    if (auto live = tracked()) return live;
    return server::fail("launch_not_attached");
  }

  // The final screen of a launch that ended while no relay was kept: from
  // the holder's exit record, else (its end proven otherwise) from the last
  // checkpoint. The relay is kept, ended, for later viewers.
  Result<std::shared_ptr<server::LiveRelay>> restore_finished(const domain::Session& session) {
    const auto paths = holder::paths(data_dir_.string(), session.launch_id);
    auto spec = read_launch_spec(data_dir_, session.launch_id);
    if (!spec) return server::fail("no retained terminal snapshot");
    if (spec->host_id != repo_->host_id() || spec->session_id != session.session_id ||
        spec->launch_id != session.launch_id ||
        std::filesystem::path(spec->endpoint) != std::filesystem::path(paths.socket) ||
        std::filesystem::path(spec->ready) != std::filesystem::path(paths.ready))
      return server::fail("retained terminal identity mismatch");
    auto done = holder::completed(*spec);
    if (!done) return server::fail(done.error().message);
    const bool from_exit = done->has_value();
    std::optional<holder::Saved> saved = std::move(*done);
    if (!saved) {
      auto checkpoint = holder::checkpoint(*spec);
      if (!checkpoint) return server::fail(checkpoint.error().message);
      saved = std::move(*checkpoint);
    }
    if (!saved) return server::fail("launch_not_attached: no confirmed exit snapshot");
    const holder::Welcome& welcome = saved->welcome;
    auto restored = terminal::Terminal::restore_for_controller(saved->snapshot, welcome.facts);
    if (!restored) return server::fail(restored.error().message);
    if (from_exit)
      if (auto r = record_completed(*repo_, session, welcome); !r)
        return std::unexpected(r.error());
    auto live = std::make_shared<Live>(session.session_id, session.launch_id,
                                       std::move(restored->terminal));
    live->sequence = welcome.sequence;
    live->pid = welcome.pid;
    live->holder_pid = welcome.holder_pid;
    live->ended = true;
    live->exit_code = welcome.exit_code;
    live->view.holder_size = {welcome.cols, welcome.rows};
    std::shared_ptr<Live> kept;
    {
      std::lock_guard lock(mutex_);
      Running& slot = running_[session.launch_id];
      if (!slot.live || (partial(slot.live) && ended(slot.live))) {
        slot.live = std::move(live);
        slot.link.reset();
      }
      kept = slot.live;
    }
    prune_exited();
    return kept;
  }

  Result<void> purge_removed_launch(std::string_view launch_id) override {
    const std::string id(launch_id);
    auto exit_code = check_purge(*repo_, data_dir_, id);
    if (!exit_code) return std::unexpected(exit_code.error());
    if (auto live = tracked(id)) {
      bool ended = false;
      {
        std::lock_guard lock(live->mutex);
        ended = live->ended;
      }
      if (!ended) {
        // Its viewers see the end now; closing the holder link ends the
        // reading, which is waited for below.
        live->end(*exit_code, false);
        std::lock_guard lock(live->writer_mutex);
        if (live->writer) ::shutdown(live->writer.get(), SHUT_RDWR);
      }
    }
    if (auto r = remove_launch_files(data_dir_, id); !r) return r;
    std::shared_ptr<ReactorLink> link;
    {
      std::lock_guard lock(mutex_);
      if (auto it = running_.find(id); it != running_.end()) {
        link = std::move(it->second.link);
        running_.erase(it);
      }
    }
    if (link) reactor_->wait_finished(link.get(), Clock::now() + stop_limit);
    return {};
  }

  bool attached(std::string_view launch_id) override {
    auto live = tracked(std::string(launch_id));
    if (!live) return false;
    std::lock_guard lock(live->mutex);
    return !live->ended;
  }

  std::shared_ptr<server::LiveRelay> live_now(std::string_view launch_id) override {
    auto live = tracked(std::string(launch_id));
    if (!live || ended(live) || live->needs_snapshot()) return nullptr;
    return live;
  }

  void on_recovery_needed(std::function<void()> wake) override {
    std::lock_guard lock(wake_mutex_);
    recovery_wake_ = std::move(wake);
  }

  void report_into(std::shared_ptr<server::ProgramReports> reports) override {
    std::lock_guard lock(mutex_);
    reports_ = std::move(reports);
  }

  void show_theme(const protocol::DisplayFacts& colours) override {
    std::vector<std::shared_ptr<Live>> lives;
    {
      std::lock_guard lock(mutex_);
      for (const auto& [id, r] : running_) lives.push_back(r.live);
    }
    for (const auto& live : lives) (void)live->recolour(colours);
  }

  void choose_launches_by(
      std::function<server::LaunchChoices(const std::string& executable)> choose) override {
    std::lock_guard lock(mutex_);
    choose_ = std::move(choose);
  }

  // Ended relays stay as the cache of final screens. Only those nobody
  // holds (no viewer, no caller, no holder link) count against its bound;
  // the surplus goes in the map's order.
  void prune_exited() override {
    release_finished_links();
    std::vector<std::shared_ptr<Live>> dropped;
    std::lock_guard lock(mutex_);
    std::vector<std::map<std::string, Running>::iterator> spare;
    for (auto it = running_.begin(); it != running_.end(); ++it)
      if (unheld(it->second)) spare.push_back(it);
    if (spare.size() <= max_ended_kept) return;
    spare.resize(spare.size() - max_ended_kept);
    for (auto it : spare) {
      // Destroyed after the lock is let go.
      dropped.push_back(std::move(it->second.live));
      running_.erase(it);
    }
  }

 private:
  struct Running {
    std::shared_ptr<Live> live;
    // Its holder link on the reactor; none for an ended relay kept for
    // observers.
    std::shared_ptr<ReactorLink> link;
  };

  // How many ended relays nobody holds are kept for later viewers.
  static constexpr std::size_t max_ended_kept = 64;

  // An ended relay's link holds the relay; it is let go once the reactor
  // has settled it (its store record and the recovery's wake-up follow the
  // end within moments).
  void release_finished_links() {
    std::vector<std::shared_ptr<ReactorLink>> links;
    {
      std::lock_guard lock(mutex_);
      for (const auto& [id, r] : running_)
        if (r.link && ended(r.live)) links.push_back(r.link);
    }
    for (const auto& link : links) {
      if (!reactor_->wait_finished(link.get(), Clock::now() + stop_limit)) continue;
      std::lock_guard lock(mutex_);
      for (auto& [id, r] : running_)
        if (r.link == link) r.link.reset();
    }
  }

  // Ended, watched by nobody and referenced by the map alone; with
  // `mutex_`, so no new reference can be taken meanwhile.
  static bool unheld(const Running& r) {
    if (r.link || r.live.use_count() != 1) return false;
    std::lock_guard lock(r.live->mutex);
    return r.live->ended && r.live->view.viewers.empty();
  }

  static Result<json::Value> replayed(const protocol::OperationReceipt& receipt) {
    auto outcome = repository::result_of(receipt);
    if (!outcome) return std::unexpected(from_store(outcome.error()));
    return std::move(*outcome);
  }

  // A proven start failure: the receipt fails and the launch's end is
  // recorded with that proof.
  Result<json::Value> start_failed(const protocol::OpenParams& params, domain::Session session,
                                   std::string text) {
    session.phase = domain::LaunchPhase::Exited;
    auto finished = repo_->finish_launch(params.caller_id, params.request_id, session,
                                         protocol::OperationState::Failed, text);
    if (!finished) return std::unexpected(from_store(finished.error()));
    const auto now = repo_->environment().now_ms ? repo_->environment().now_ms() : 0;
    (void)repo_->confirm_physical_end(
        session.session_id,
        domain::PhysicalEnd{session.launch_id, domain::PhysicalEndReason::StartFailed, now});
    return server::fail(std::move(text));
  }

  // A new holder is attached as soon as it listens: the handshake waits in
  // its socket while it confirms its program's exec and writes its ready
  // file, and is answered first thing when it starts serving. Its welcome
  // may take as long as the ready file's checks would have waited on top
  // of the handshake's own limit. A failed attach is judged as the ready
  // wait would have judged it: a holder that ends (it took its socket away
  // first) failed to start; one still running is for the attach's error.
  static Result<Attached> attach_new_holder(const domain::Session& session, Started& started) {
    const ReadyWait ready;
    // The model is made while the holder starts: its first snapshot is a
    // new terminal's of the spec's size and facts.
    std::optional<terminal::Terminal> made;
    if (auto t = terminal::Terminal::new_with_facts(started.spec.cols, started.spec.rows,
                                                    started.spec.facts))
      made = std::move(*t);
    if (auto listening = wait_holder_ready(
            started, {ready.checks, ready.socket_limit, ReadyWait::Until::listening});
        !listening)
      return std::unexpected(listening.error());
    protocol::key_probe::stamp("open.holder_listening");
    const auto grace = ready_interval * ready.checks;
    auto attached = attach_holder(session, started.spec, std::nullopt, grace, std::move(made));
    if (attached) return attached;
    if (auto ended = wait_holder_ready(started, {0, ready.socket_limit}); !ended)
      return std::unexpected(ended.error());
    return attached;
  }

  // A failed attach is a failed start only with proof that nothing runs:
  // the holder ended and either recorded that it could not start the
  // program or left none of the files a started holder writes.
  Result<json::Value> attach_failed(const protocol::OpenParams& params, domain::Session session,
                                    Started& started, const std::string& text) {
    const bool exited =
        started.child.try_wait().has_value() || text.starts_with(start_failed_prefix);
    if (exited) {
      const std::string owner_path = holder::sibling(started.spec.ready, "owner");
      auto owner_text = holder::read_file(owner_path);
      auto owner = owner_text ? holder::read_owner(*owner_text)
                              : holder::Result<holder::Owner>(holder::fail(""));
      std::error_code ec;
      const bool spawn_failed = owner && owner->spawn_failed;
      const bool no_files =
          !session.pid && !std::filesystem::exists(started.spec.ready, ec) &&
          !std::filesystem::exists(owner_path, ec) &&
          !std::filesystem::exists(holder::sibling(started.spec.ready, "started"), ec);
      if (spawn_failed || no_files)
        return start_failed(params, std::move(session), start_failed_message(text));
    }
    session.phase = domain::LaunchPhase::Unknown;
    auto finished = repo_->finish_launch(params.caller_id, params.request_id, session,
                                         protocol::OperationState::Unknown, text);
    if (!finished) return std::unexpected(from_store(finished.error()));
    return server::fail(unknown_message(text));
  }

  static bool ended(const std::shared_ptr<Live>& live) {
    std::lock_guard lock(live->mutex);
    return live->ended;
  }
  static bool partial(const std::shared_ptr<Live>& live) {
    std::lock_guard lock(live->mutex);
    return live->trimmed;
  }

  // Gives a relay whose model dropped history (nobody watched it) the
  // holder's whole model again: its link is closed and the holder attached
  // once more, whose snapshot holds everything, output of the moment
  // between included. The launch runs on throughout and the relay stays
  // the same; only when the holder cannot be attached again does the relay
  // end as lost, for the recovery to settle.
  Result<void> take_snapshot(const std::shared_ptr<Live>& live) {
    const std::string id = live->launch_id;
    const auto deadline = Clock::now() + stop_limit;
    // Exclusive with the launch's open, its recovery and another viewer
    // doing the same.
    std::optional<Claim> claim;
    for (;;) {
      claim.emplace(*this, id);
      if (claim->taken()) break;
      claim.reset();
      std::unique_lock lock(mutex_);
      if (!starting_changed_.wait_until(lock, deadline, [&] { return !starting_.contains(id); }))
        return server::fail("launch is being attached");
    }
    if (!live->needs_snapshot()) return {};
    std::shared_ptr<ReactorLink> old;
    {
      std::lock_guard lock(mutex_);
      auto it = running_.find(id);
      if (it == running_.end() || it->second.live != live) return {};
      old = it->second.link;
    }
    if (!old) return {};
    auto session = repo_->session(id);
    if (!session) return std::unexpected(from_store(session.error()));
    auto spec = read_launch_spec(data_dir_, id);
    if (!spec) return std::unexpected(spec.error());
    // No viewer's write or stop reaches the holder while the link changes.
    std::unique_lock control(live->control, std::defer_lock);
    if (!control.try_lock_until(deadline)) return server::fail("holder_write_timeout");
    live->relinking.store(true, std::memory_order_release);
    {
      std::lock_guard lock(live->writer_mutex);
      if (live->writer) ::shutdown(live->writer.get(), SHUT_RDWR);
    }
    if (!reactor_->wait_finished(old.get(), deadline)) {
      // The old link ends later, on its own terms.
      live->relinking.store(false, std::memory_order_release);
      return server::fail("holder link did not close");
    }
    auto attached = attach_again(*session, *spec, deadline);
    live->relinking.store(false, std::memory_order_release);
    if (!attached) {
      (void)repo_->record_launch_end(id, domain::LaunchPhase::Unknown, std::nullopt);
      live->end(std::nullopt, true);
      recovery_needed();
      return std::unexpected(attached.error());
    }
    live->replace_model(*attached->live);
    auto link = holder_link(repo_, live, std::move(attached->reader), link_ended(live));
    {
      std::lock_guard lock(mutex_);
      if (auto it = running_.find(id); it != running_.end() && it->second.live == live)
        it->second.link = link;
    }
    reactor_->add(std::move(link));
    return {};
  }

  // Attaches to a holder whose previous link was just closed: the holder
  // may not have let go of it yet, so a refusal is tried again until the
  // deadline, unless the holder has ended.
  Result<Attached> attach_again(const domain::Session& session, const holder::Spec& spec,
                                Clock::time_point deadline) {
    for (;;) {
      auto attached = attach_holder(session, spec, deadline);
      if (attached || Clock::now() + ready_interval >= deadline) return attached;
      if (auto done = holder::completed(spec); done && *done) return attached;
      std::this_thread::sleep_for(ready_interval);
    }
  }

  // Serves the attached holder link on the reactor. A relay nobody waits
  // for starts with the short model of an unwatched launch; one attached
  // for a viewer (`for_viewer`) keeps the holder's whole model for it.
  void run_reader(Attached attached, bool for_viewer = false) {
    auto live = attached.live;
    live->reactor = reactor_;
    if (!for_viewer) {
      std::lock_guard lock(live->mutex);
      live->unwatch_if_alone_locked();
    }
    auto link = holder_link(repo_, live, std::move(attached.reader), link_ended(live));
    std::shared_ptr<ReactorLink> previous;
    {
      std::lock_guard lock(mutex_);
      live->reports = reports_;
      Running& slot = running_[live->launch_id];
      previous = std::move(slot.link);  // an ended relay of the same launch
      slot.live = live;
      slot.link = link;
    }
    if (attached.title && live->reports)
      live->reports->push(server::ProgramReportRead{live->launch_id, std::move(*attached.title),
                                                    store_now(*repo_)});
    // The ended link's last steps (its store record, the recovery's
    // wake-up) come before the new link's first output.
    if (previous) reactor_->wait_finished(previous.get(), Clock::now() + stop_limit);
    reactor_->add(std::move(link));
  }

  std::shared_ptr<Live> tracked(const std::string& launch_id) {
    std::lock_guard lock(mutex_);
    auto it = running_.find(launch_id);
    return it == running_.end() ? nullptr : it->second.live;
  }

  // Recovery of one launch under its claim: nothing to do once its end is
  // proven or while its relay is live; settled when the check proves the
  // end; else attached again. With `wait` a launch claimed by its open or
  // by another recovery is waited for, else skipped. A caller's `limit`
  // bounds every wait, the attach included.
  Result<void> recover_one(const std::string& launch_id, bool wait,
                           std::optional<Clock::time_point> limit = std::nullopt) {
    const auto deadline = limit ? *limit : Clock::now() + stop_limit;
    // A launch in phase starting belongs to the open that prepared it, which
    // claims it only after the store made it visible: it is never attached
    // from here. A waiting caller gives the open its time.
    auto settled_start = [&]() -> Result<domain::Session> {
      for (;;) {
        auto session = repo_->session(launch_id);
        if (!session) return std::unexpected(from_store(session.error()));
        if (session->phase != domain::LaunchPhase::Starting || !wait || Clock::now() >= deadline)
          return std::move(*session);
        std::this_thread::sleep_for(ready_interval);
      }
    };
    if (auto first = settled_start(); !first) return std::unexpected(first.error());
    std::optional<Claim> claim;
    for (;;) {
      claim.emplace(*this, launch_id);
      if (claim->taken()) break;
      claim.reset();
      if (!wait) return {};
      std::unique_lock lock(mutex_);
      if (!starting_changed_.wait_until(lock, deadline,
                                        [&] { return !starting_.contains(launch_id); }))
        return server::fail("launch is being attached");
    }
    auto session = repo_->session(launch_id);
    if (!session) return std::unexpected(from_store(session.error()));
    if (session->physical_end_confirmed()) return {};
    if (session->phase == domain::LaunchPhase::Starting)
      return server::fail("launch is being started");
    if (auto live = tracked(launch_id)) {
      std::lock_guard live_lock(live->mutex);
      if (!live->ended) return {};
    }
    auto spec = recovery_check(*session);
    if (!spec) return std::unexpected(spec.error());
    if (!*spec) return {};
    auto attached = attach_holder(*session, **spec, limit);
    if (!attached) return std::unexpected(attached.error());
    domain::Session running = *session;
    running.phase = domain::LaunchPhase::Running;
    running.pid = attached->live->pid;
    running.exit_code.reset();
    const repository::HolderEvidence evidence{launch_id, std::nullopt, attached->live->pid,
                                              attached->live->holder_pid, true};
    if (auto r = repo_->recover_launch(std::move(running), evidence); !r)
      return std::unexpected(from_store(r.error()));
    // A waiting caller is a viewer or a stop, not the background recovery.
    run_reader(std::move(*attached), wait);
    return {};
  }

  // The blocking check of a recovery: the launch's spec when its holder
  // may still run (attach needed), none when its end is now proven.
  Result<std::optional<holder::Spec>> recovery_check(const domain::Session& session) {
    using Out = std::optional<holder::Spec>;
    const auto paths = holder::paths(data_dir_.string(), session.launch_id);
    auto text = holder::read_file(paths.spec);
    if (!text) {
      auto reboot = confirm_previous_boot(*repo_, session);
      if (reboot && *reboot) return Out{};
      Error unreadable(std::string("holder spec unreadable: ") + std::strerror(text.error()));
      if (text.error() != ENOENT) return std::unexpected(std::move(unreadable));
      auto never = confirm_never_created_spec(*repo_, data_dir_, session,
                                              tracked(session.launch_id) != nullptr);
      if (!never) return std::unexpected(never.error());
      if (*never) return Out{};
      return std::unexpected(std::move(unreadable));
    }
    auto spec = holder::read_spec(*text);
    if (!spec) {
      // The spec is not flushed to the disk: a restart of the machine may
      // leave it torn, and the store's boot id alone proves the end then.
      auto reboot = confirm_previous_boot(*repo_, session);
      if (reboot && *reboot) return Out{};
      return server::fail(spec.error().message);
    }
    if (spec->host_id != repo_->host_id() || spec->session_id != session.session_id ||
        spec->launch_id != session.launch_id || spec->cwd != session.cwd ||
        spec->executable != session.executable || spec->args != session.args)
      return server::fail("holder spec does not match durable launch");
    if (std::filesystem::path(spec->endpoint) != std::filesystem::path(paths.socket) ||
        std::filesystem::path(spec->ready) != std::filesystem::path(paths.ready))
      return server::fail("holder endpoint identity mismatch");
    auto done = holder::completed(*spec);
    if (done && *done) {
      if (auto r = record_completed(*repo_, session, (*done)->welcome); !r)
        return std::unexpected(r.error());
      return Out{};
    }
    auto reason = confirm_absent_reason(*repo_, session, *spec);
    if (!reason) return std::unexpected(reason.error());
    if (*reason) return Out{};
    if (!done) return server::fail(done.error().message);
    return Out(std::move(*spec));
  }

  // The launch's attached relay, re-attaching one the service lost. A
  // launch being started is waited for until its open has finished.
  Result<std::shared_ptr<Live>> find_live(const domain::Session& session,
                                          Clock::time_point deadline) {
    auto attached = [&]() -> std::shared_ptr<Live> {
      auto it = running_.find(session.launch_id);
      if (it == running_.end()) return nullptr;
      std::lock_guard live_lock(it->second.live->mutex);
      return it->second.live->ended ? nullptr : it->second.live;
    };
    {
      std::unique_lock lock(mutex_);
      if (!starting_changed_.wait_until(lock, deadline,
                                        [&] { return !starting_.contains(session.launch_id); }))
        return server::fail("stop_exact_recovery_deadline");
      if (auto live = attached()) return live;
    }
    if (auto r = recover_one(session.launch_id, true, deadline); !r)
      return std::unexpected(r.error());
    std::lock_guard lock(mutex_);
    if (auto live = attached()) return live;
    return server::fail("launch_not_attached_after_exact_recovery");
  }

  // What a holder link does when it ends: a holder gone without its exit
  // record has the relay's newer screen kept first, then the recovery looks
  // at the launch.
  std::function<void(bool)> link_ended(const std::shared_ptr<Live>& live) {
    return [this, weak = std::weak_ptr<Live>(live)](bool relay_lost) {
      if (auto live = weak.lock(); live && relay_lost)
        if (auto r = keep_model_screen(data_dir_, *live); !r)
          std::fprintf(stderr, "screen of %s not kept: %s\n", live->launch_id.c_str(),
                       r.error().message.c_str());
      recovery_needed();
    };
  }

  void recovery_needed() {
    std::lock_guard lock(wake_mutex_);
    if (recovery_wake_) recovery_wake_();
  }

  // Tells the recovery when it goes out of scope, unless dismissed.
  class RecoveryNeeded {
   public:
    explicit RecoveryNeeded(HolderRuntime& runtime) : runtime_(runtime) {}
    ~RecoveryNeeded() {
      if (needed_) runtime_.recovery_needed();
    }
    RecoveryNeeded(const RecoveryNeeded&) = delete;
    RecoveryNeeded& operator=(const RecoveryNeeded&) = delete;
    void dismiss() { needed_ = false; }

   private:
    HolderRuntime& runtime_;
    bool needed_ = true;
  };

  // Holds a launch id in `starting_` for the length of its open.
  class Claim {
   public:
    Claim(HolderRuntime& runtime, std::string launch_id)
        : runtime_(runtime), launch_id_(std::move(launch_id)) {
      std::lock_guard lock(runtime_.mutex_);
      taken_ = runtime_.starting_.insert(launch_id_).second;
    }
    ~Claim() {
      if (!taken_) return;
      {
        std::lock_guard lock(runtime_.mutex_);
        runtime_.starting_.erase(launch_id_);
      }
      runtime_.starting_changed_.notify_all();
    }
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

   private:
    HolderRuntime& runtime_;
    std::string launch_id_;
    bool taken_ = false;

   public:
    bool taken() const { return taken_; }
  };

  // Asked outside the lock: the login shell may still be being probed.
  server::LaunchChoices choices(const std::string& executable) {
    std::function<server::LaunchChoices(const std::string&)> choose;
    {
      std::lock_guard lock(mutex_);
      choose = choose_;
    }
    return choose ? choose(executable) : server::LaunchChoices{std::nullopt, graphite_facts()};
  }

  std::filesystem::path data_dir_;
  std::shared_ptr<repository::Repository> repo_;
  std::mutex mutex_;
  std::map<std::string, Running> running_;
  std::set<std::string> starting_;
  std::condition_variable starting_changed_;
  std::shared_ptr<server::ProgramReports> reports_;
  std::function<server::LaunchChoices(const std::string& executable)> choose_;
  std::mutex wake_mutex_;
  std::function<void()> recovery_wake_;
  // Reads every attached holder link; last, so it stops first.
  std::shared_ptr<HolderReactor> reactor_;
};

}  // namespace

std::shared_ptr<server::SessionRuntime> holder_session_runtime(
    const std::filesystem::path& data_dir, std::shared_ptr<repository::Repository> repository) {
  return std::make_shared<HolderRuntime>(data_dir, std::move(repository));
}

}  // namespace tarv::runtime
