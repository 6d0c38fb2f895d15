#pragma once
// The steps of a launch's life the runtime composes: start a holder, attach
// to it, read its stream into the launch's relay on the shared reactor.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "holder_reactor.hpp"
#include "live_viewers.hpp"
#include "tarv/domain/session.hpp"
#include "tarv/holder/records.hpp"
#include "tarv/platform/detached.hpp"
#include "tarv/platform/unique_fd.hpp"
#include "tarv/protocol/frame.hpp"
#include "tarv/protocol/session_operations.hpp"
#include "tarv/server/error.hpp"
#include "tarv/server/live_relay.hpp"
#include "tarv/server/session_runtime.hpp"
#include "tarv/terminal/terminal.hpp"

namespace tarv::repository {
class Repository;
}

namespace tarv::runtime {

using server::Error;
using server::fail;
using server::Result;

// How long a write to a holder may wait for the socket: the send time-out
// every holder connection carries.
inline constexpr std::chrono::seconds holder_send_limit{2};

// Sets a socket's receive or send time-out; zero means none.
void set_socket_timeout(int fd, int option, std::chrono::steady_clock::duration limit);

// Builds the holder's start spec file, writes it owner-only and
// flushed, and starts `tarv-core holder --spec FILE` in a session of its
// own with its standard error appended to the launch's log.
struct Started {
  holder::Spec spec;
  platform::DetachedChild child;
  // The holder's log and its size before this holder started: a holder
  // that fails writes its reason there.
  std::filesystem::path log;
  std::uintmax_t log_offset = 0;
};
Result<Started> start_holder(const std::filesystem::path& data_dir, repository::Repository& store,
                             const domain::Session& session, const protocol::OpenParams& params,
                             server::LaunchChoices choices);

// The facts of a terminal no theme was chosen for: graphite.
protocol::DisplayFacts graphite_facts();

// The prefix of the error of a holder that could not start its program.
inline constexpr std::string_view start_failed_prefix = "holder_start_failed: ";

// How long the open of a launch waits for its new holder.
struct ReadyWait {
  int checks = 200;  // for the ready file, 10 ms apart
  // A holder still running that has not bound its socket after the checks
  // is slow to start (a loaded machine), not lost: it gets this long in
  // all before the attach is tried.
  std::chrono::milliseconds socket_limit{10'000};
  // The holder's owner record follows its listen: waiting for that instead
  // of the ready file lets the attach's handshake wait in the holder's
  // socket while the holder confirms its program's exec.
  enum class Until { ready, listening } until = Until::ready;
};

// Waits for the holder's ready file (or, with `Until::listening`, for its
// owner record or ready file, whichever comes first); a holder that ended
// first fails with "holder_start_failed: exit status: N". Without either
// after all checks it returns all the same (the attach then tells), but
// only once the holder's socket exists or the socket limit has passed:
// connecting before the holder has bound it would report a running launch
// as unknown.
Result<void> wait_holder_ready(Started& started, const ReadyWait& wait = {});

// The spec a launch was started with, read back from its file.
Result<holder::Spec> read_launch_spec(const std::filesystem::path& data_dir,
                                      std::string_view launch_id);

// Rewrites a holder spec without the program's environment: once the holder has
// started it needs none of it again, and it may hold keys.
Result<void> drop_spec_environment(const std::filesystem::path& data_dir, holder::Spec spec);

// The service's log of the terminal warnings of launch `launch_id`.
std::shared_ptr<terminal::SessionLog> terminal_log(const std::string& launch_id);

// One launch's relay: the service's copy of the terminal, fed by the
// holder's stream, the writing half of the holder connection, and the
// viewers it fans the stream out to (live_relay.cpp).
struct Live final : server::LiveRelay, std::enable_shared_from_this<Live> {
  std::string session_id;
  std::string launch_id;

  mutable std::mutex mutex;  // held only in short sections
  terminal::Terminal terminal;
  std::uint64_t sequence = 0;
  std::uint32_t pid = 0;
  std::uint32_t holder_pid = 0;
  bool ended = false;
  std::optional<std::int32_t> exit_code;
  std::condition_variable ended_changed;

  std::timed_mutex writer_mutex;
  platform::UniqueFd writer;  // empty once taken out

  // Set once a stop has been asked for; the reader reads it after its loop.
  std::atomic<bool> stop_requested{false};
  // Set while the runtime replaces the holder link to fetch the holder's
  // snapshot: the old link then ends without ending the relay.
  std::atomic<bool> relinking{false};

  // While no viewer watches, the model keeps a short history and no
  // recovery journal: the holder keeps both, and its snapshot gives them
  // back when a viewer comes (under `mutex`). `trimmed` once the model
  // lacks something the holder has.
  bool unwatched = false;
  bool trimmed = false;
  // Set once the holder's stream ended without a relink (under `mutex`):
  // the model's screen is the last one the viewers saw, and a viewer that
  // leaves now (its direct path died with the holder) does not shorten it
  // before the kept screen is taken from it.
  bool holder_gone = false;

  // Viewers, size owners and program records, under `mutex`.
  Viewers view;
  // Orders the viewers' writes to the holder (a size change before the
  // input that follows it). Taken before `writer_mutex`.
  std::timed_mutex control;
  // Where program reports and titles go; empty drops them.
  std::shared_ptr<server::ProgramReports> reports;
  // The thread that reads this relay's holder link, where its deferred
  // jobs run; none for a relay without a link (an ended one).
  std::weak_ptr<HolderReactor> reactor;
  // The holder's stream is not read while a viewer is far behind (under
  // `mutex`; `reading_held` mirrors it for the reader). `hold_epoch`
  // names the hold a deferred check belongs to.
  bool holding = false;
  std::chrono::steady_clock::time_point held_since{};
  // Bytes to read after a hold's slice before holding again.
  std::uint64_t trickle_left = 0;
  std::uint64_t hold_epoch = 0;
  std::atomic<bool> reading_held{false};
  // The last name given to a direct viewer at the holder (under `mutex`).
  std::uint64_t last_direct_id = 0;
  // A hand-off's paste is being written (under `mutex`, set with `control`
  // held): no direct viewer's keystrokes go straight to the program.
  bool handing_off = false;

  // The terminal's warnings, in the service's log under the launch's name;
  // kept across a model replaced by a fresh attach.
  std::shared_ptr<terminal::SessionLog> log;

  Live(std::string session, std::string launch, terminal::Terminal t)
      : session_id(std::move(session)),
        launch_id(std::move(launch)),
        terminal(std::move(t)),
        log(terminal_log(launch_id)) {
    terminal.log_to(log);
  }

  // Sends the holder the current display facts in the foreground and
  // background of `colours`; nothing when the relay has ended or already
  // shows them.
  Result<void> recolour(const protocol::DisplayFacts& colours);

  // Writes one frame to the holder, waiting at most `holder_send_limit`.
  Result<void> holder_write(std::uint32_t channel, std::uint8_t kind, std::string_view payload);
  // The same, giving up at `deadline` when that comes first; a frame cut
  // short costs the link, as any failed write does.
  Result<void> holder_write_until(std::uint32_t channel, std::uint8_t kind,
                                  std::string_view payload,
                                  std::chrono::steady_clock::time_point deadline);
  // An automatic reply for the holder: written at once when the socket
  // has room and nobody else is writing, else as `holder_write` does.
  Result<void> holder_reply(std::string_view payload);
  // Waits until the reader has ended the relay, at most until `deadline`.
  bool wait_ended(std::chrono::steady_clock::time_point deadline);

  // ---- the holder reader's side (live_relay.cpp) ----
  // Applies holder output numbered `sequence`; the terminal's automatic
  // replies, or "holder output sequence gap" and the terminal's errors.
  Result<terminal::Bytes> output(std::uint64_t sequence, std::span<const std::uint8_t> bytes);
  Result<terminal::Bytes> resized(std::uint64_t sequence, std::uint16_t cols, std::uint16_t rows);
  Result<terminal::Bytes> display_changed(std::uint64_t sequence,
                                          const protocol::DisplayFacts& facts);
  void input_rejected();
  // Ends the relay: every viewer gets the exit (or, when the holder link
  // was lost while the holder may still run, the re-attach hint) as its close.
  void end(std::optional<std::int32_t> exit_code, bool relay_lost);

  // ---- the model of an unwatched launch ----
  // Drops what the holder keeps once the last viewer has gone; with `mutex`.
  void unwatch_if_alone_locked();
  // Keeps the whole model for a viewer closed to re-attach, and makes it
  // short later should none come; with `mutex`.
  void keep_for_resync_locked();
  // The last viewer, one on a direct path, left: the model is made short
  // after a grace; with `mutex`.
  void last_direct_viewer_left_locked();
  // Notes history the short limit may have dropped; with `mutex`.
  void note_history_locked();
  // The usual history and journal again, from the model as it stands.
  void watch_locked();
  // Whether a viewer attaching now would miss history the holder keeps.
  bool needs_snapshot() const;
  // Takes the model and the writer of a fresh attach to the same holder.
  void replace_model(Live& fresh);

  // ---- pacing the stream by its slowest viewer ----
  // Whether the reader should leave the holder's stream unread for now.
  bool reading_is_held() const { return reading_held.load(std::memory_order_acquire); }
  // Holds or resumes the reading as the viewers' backlogs stand; with `mutex`.
  void pace_locked();
  void end_hold_locked();
  // A hold's slice is over at `now`: stuck viewers are closed to
  // re-attach, and the stream is read on for a while.
  void check_hold(std::uint64_t epoch, std::chrono::steady_clock::time_point now);

  // ---- the viewers' side ----
  const std::string& launch() const override { return launch_id; }
  Result<void> attach(const std::string& key, std::uint32_t channel,
                      const protocol::AttachParams& params, std::shared_ptr<server::ViewerOut> out,
                      const json::Value& request_id, std::uint64_t budget, bool remote) override;
  Result<void> credit(const std::string& key, std::uint32_t credit) override;
  void detach(const std::string& key) override;
  bool flush(const std::string& key) override;
  bool has_viewer(const std::string& key) const override;
  Result<void> input(const std::string& key, std::string_view bytes) override;
  std::optional<Result<void>> input_now(const std::string& key, std::string_view bytes) override;
  Result<void> resize(const std::string& key, const protocol::Bytes& payload) override;
  Result<void> focus(const std::string& key, bool focused) override;
  Result<std::optional<protocol::DisplayFacts>> display(const std::string& key,
                                                        std::string_view payload) override;
  Result<void> viewer_allowed(const std::string& key, bool needs_input) override;
  bool holder_connected() override;
  Result<void> direct_input(const std::string& key) override;
  // The holder's marker: viewer `id` gets the stream from the holder for
  // every record after `sequence`; false when the marker cannot be true.
  bool direct_started(std::uint64_t id, std::uint64_t sequence);
  // The holder's ask: a keystroke of direct viewer `id` met held input.
  // Judged on the reactor, with `control`, as the relay judges a key.
  void direct_waiting(std::uint64_t id);
  // Holds, at the holder, the input of every direct viewer that may no
  // longer type straight to the program; with `control` held.
  Result<void> hold_direct();
  // The same from a path that cannot wait for `control` (an attach).
  void hold_direct_later();
  // A stop has been asked for: sets `stop_requested` and reads the
  // holder's stream on from here, so its end notice is not held behind
  // a lagging viewer.
  void stop_asked();
  bool stop_pending() const override { return stop_requested.load(std::memory_order_acquire); }
  Result<std::string> paste_bytes(std::string_view text) override;
  Result<void> write_program_input(std::string_view bytes) override;
  Result<void> write_paste(const std::string& key, std::string_view bytes, std::size_t chunk,
                           std::chrono::steady_clock::time_point deadline) override;

 private:
  // One frame to the holder with `writer_mutex` held, or none when the
  // socket has no room for any of it now.
  std::optional<Result<void>> send_now_locked(std::uint8_t kind, std::string_view payload);
  // One frame to the holder with `writer_mutex` held.
  Result<void> send_locked(std::uint32_t channel, std::uint8_t kind, std::string_view payload,
                           std::optional<std::chrono::steady_clock::time_point> deadline);
  Result<void> allowed_locked(const std::string& key, bool needs_input) const;
  // Hands the holder one end of a new socket pair for `viewer`, when the
  // holder link takes it at once; with `mutex` held.
  void offer_direct_locked(Viewer& viewer);
  // Opens the input of direct viewer `key` when the relay's rules let it
  // type; with `control` held. `refuse` makes a refusal the error (a key
  // met it), else the input just stays held (the fence).
  Result<void> open_direct(const std::string& key, bool refuse);
  // Direct viewers whose open input the rules no longer allow, marked
  // held; with `mutex`.
  std::vector<std::uint64_t> to_hold_locked();
  // A direct viewer's key met held input: until when its judging waits
  // for `control`, and until when for the view's credit for its rebuild.
  struct WaitingKey {
    std::uint64_t viewer = 0;
    std::chrono::steady_clock::time_point control_deadline, credit_deadline;
  };
  void judge_waiting_on(HolderReactor* reactor, WaitingKey waiting);
  void hold_on(HolderReactor* reactor, std::chrono::steady_clock::time_point deadline);
  // Writes the remembered local size to the holder when it differs from
  // the holder's; with `control` held.
  Result<void> restore_local_size();
  // Gives the desktop its size back after a phone left, on the reactor
  // (without one, at once).
  void restore_later(std::chrono::steady_clock::time_point deadline);
  // The same on the reactor's thread: retried there while another write
  // steers the relay, until `deadline`.
  void restore_on(HolderReactor* reactor, std::chrono::steady_clock::time_point deadline);
  void report(std::vector<domain::ProgramReport> reports, std::optional<std::string> title);
};

// A reply for the holder: the sequence it answers (8 bytes, little-endian),
// then its bytes.
std::string sequenced(std::uint64_t sequence, std::string_view bytes);

struct Attached {
  std::shared_ptr<Live> live;
  platform::UniqueFd reader;
  // The title the holder's terminal holds, which the program may have set
  // while no service read it; reported like one read from the stream.
  std::optional<std::string> title;
};

// Makes the service the holder's controlling peer: the socket's owner and
// the peer's user are checked before the token leaves the service, then
// the welcome, the started marker, the owner record and the snapshot.
// With a `deadline` no step waits beyond it, whatever its own limit; a
// holder still starting gets `welcome_grace` more for its welcome.
// `made` is a new launch's model made ahead (a new terminal of the spec's
// size and facts), taken when the holder's snapshot is a new terminal's.
Result<Attached> attach_holder(
    const domain::Session& session, const holder::Spec& spec,
    std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt,
    std::chrono::milliseconds welcome_grace = {},
    std::optional<terminal::Terminal> made = std::nullopt);

// ---- proofs of a launch's end (exit_evidence.cpp); each records the
// physical end it proves ----

// The launch was made on an earlier boot of the machine.
Result<bool> confirm_previous_boot(repository::Repository& store, const domain::Session& session);
// The launch in phase unknown never got a holder: no pid, no start key,
// no relay (`relay_known`) and none of its files.
Result<bool> confirm_never_created_spec(repository::Repository& store,
                                        const std::filesystem::path& data_dir,
                                        const domain::Session& session, bool relay_known);
// From the boot id and the process table: the holder and its program are
// gone (or never spawned), or the machine rebooted; none when undecided.
Result<std::optional<domain::PhysicalEndReason>> confirm_absent_reason(
    repository::Repository& store, const domain::Session& session, const holder::Spec& spec);
// Stores the holder's own exit record.
Result<domain::Session> record_completed(repository::Repository& store, domain::Session session,
                                         const holder::Welcome& welcome);

// ---- deleting a removed launch's files (cache_purge.cpp) ----

// Checks that the store removed the launch and that the files at its key
// are its own: the holder's start file names it, this host and its computed
// paths, and an exit record proves an end. The exit record's code, when it
// has one.
Result<std::optional<std::int32_t>> check_purge(repository::Repository& store,
                                                const std::filesystem::path& data_dir,
                                                std::string_view launch_id);
// Deletes the launch's files, the holder's start file and the socket last; a
// file already gone is skipped, the first other failure stops the deletion.
Result<void> remove_launch_files(const std::filesystem::path& data_dir, std::string_view launch_id);

// The reactor's side of one holder link: reads the holder's frames into
// the relay until the stream ends, then records what was learned of the
// program's end in the store, ends the relay and calls `ended` (with
// `relay_lost` true when the holder went without telling the end).
std::shared_ptr<ReactorLink> holder_link(std::shared_ptr<repository::Repository> store,
                                         std::shared_ptr<Live> live, platform::UniqueFd reader,
                                         std::function<void(bool relay_lost)> ended);

// Makes the relay's model of a watched launch its checkpoint when it is
// newer than the one the holder wrote (kept_screen.cpp): for a holder that
// ended without its exit record.
Result<void> keep_model_screen(const std::filesystem::path& data_dir, Live& live);

// The store's clock, or the system's when the store has none, in ms.
std::int64_t store_now(repository::Repository& store);

// Ends a holder found by its process (started by this user with this spec
// path) rather than its files, and its program's process group first;
// the holder's process id when one was found, and whether all of them had
// gone by `until` (unreadable_holder.cpp).
struct EndedHolder {
  pid_t pid = 0;
  bool gone = false;
};
std::optional<EndedHolder> end_holder_by_spec_path(const std::string& spec_path,
                                                   std::chrono::steady_clock::time_point until);

// Ends every holder of this user whose spec file lies in `data_dir`, save
// those whose spec file name `keep` answers true for, each with its
// program first; their process ids.
std::vector<pid_t> end_holders_in(const std::filesystem::path& data_dir,
                                  const std::function<bool(const std::string&)>& keep);

}  // namespace tarv::runtime
