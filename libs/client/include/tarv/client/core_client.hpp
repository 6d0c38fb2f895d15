#pragma once
// The desktop's one link to the service.
//
// `CoreClient` starts the service executable as a bridge child
// ("connect --data-dir D"), speaks frames over the child's standard input
// and output, greets the service and pins its host identity, then, when the
// bridge can hand its connection over, speaks to the service's socket
// itself (the bridge stays, and its end is still the connection's end;
// tarv/protocol/bridge_handover.hpp), multiplexes
// blocking JSON-RPC calls, fans notifications and connection changes out
// to subscribers, carries terminal streams, and reconnects by itself after
// a working connection is lost.
//
// Everything that belongs to one connection (the child, its writer and
// reader threads, each pending call, each attached stream) carries the
// connection generation it was made for; whatever arrives for an older
// generation is dropped. Every operation may be called from any thread and
// blocks only its caller; nothing waits on a full queue.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tarv/client/channel.hpp"
#include "tarv/client/connection_event.hpp"
#include "tarv/client/error.hpp"
#include "tarv/client/recovery_control.hpp"
#include "tarv/client/recovery_policy.hpp"
#include "tarv/client/terminal_stream.hpp"
#include "tarv/json/json.hpp"
#include "tarv/protocol/facts.hpp"
#include "tarv/protocol/frame.hpp"
#include "tarv/protocol/hello.hpp"

namespace tarv::client {

inline constexpr std::size_t writer_queue_capacity = 64;
// The refusal of a frame that finds its queue full: nothing of it was sent,
// and the connection goes on (input is never waited for: the window that
// types must keep painting while a service or holder is slow to read).
inline constexpr std::string_view output_queue_full_text =
    "core output queue is full; operation was not queued";
inline constexpr std::size_t max_pending_calls = 128;
inline constexpr std::chrono::seconds reply_wait{15};
inline constexpr std::size_t max_notification_subscribers = 32;
inline constexpr std::size_t notification_queue_capacity = 64;
inline constexpr std::size_t max_connection_subscribers = 32;
inline constexpr std::size_t connection_queue_capacity = 8;

// A connection attempt whose bridge ended with a reason on its standard
// error fails with that reason as the message's cause under this text.
inline constexpr std::string_view bridge_ended_text = "core connection bridge ended";

// The desktop ignores SIGPIPE: a bridge that died under a write must show up
// as an error of that write, never end the process. `connect` calls it.
void ignore_sigpipe();

class Streams;
class DirectPath;
struct Bridge;
class BridgeInput;
class FrameSource;
class LinkSwitch;
struct SpawnedBridge;

class CoreClient : public std::enable_shared_from_this<CoreClient> {
  struct PassKey {};

 public:
  // Builds the client and makes its first connection; a first connection
  // that fails leaves no client.
  static Result<std::shared_ptr<CoreClient>> connect(std::filesystem::path executable,
                                                     std::filesystem::path data_dir);

  CoreClient(PassKey, std::filesystem::path executable, std::filesystem::path data_dir);
  ~CoreClient();
  CoreClient(const CoreClient&) = delete;
  CoreClient& operator=(const CoreClient&) = delete;

  // A fresh bridge child now (lifting a blocked recovery).
  Result<void> reconnect();
  // Ends the client's use; afterwards nothing connects again.
  void close();

  std::uint64_t generation() const { return generation_.load(); }
  ConnectionState connection_state() const;
  std::optional<protocol::Hello> hello() const;
  // Whether the current connection reads and writes the service's socket
  // itself (the bridge handed it over) rather than the bridge's pipes.
  bool link_is_direct() const;

  // The reading lent to the caller's loop while a key's echo is on its way
  // (see frame_source.hpp for the turns): for `window` from now the
  // connection's reader thread leaves the service's socket to that loop,
  // which polls `reading_fd` and calls `read_turn` when it is readable. The
  // generation lent; none while the connection does not read the socket
  // itself.
  std::optional<std::uint64_t> lend_reading(std::chrono::milliseconds window);
  // A descriptor of that generation's socket to poll, the caller's to close;
  // -1 when the generation has gone or reads no socket.
  int reading_fd(std::uint64_t generation) const;
  // Reads what has arrived and hands it on as the reader thread would,
  // unless that thread is reading. False once the lent window has passed or
  // the generation has gone: the loop stops polling until it is lent again.
  bool read_turn(std::uint64_t generation);
  RecoveryState recovery_state() const { return recovery_->snapshot(); }
  // Why the latest automatic attempt could not reach or start the service,
  // in the user's words, when the bridge said why; none once connected.
  // Known before the next attempt's events (no event of its own: a
  // subscriber reads it with each event).
  std::optional<std::string> failure_explanation() const;

  // Whole notification messages ({"jsonrpc","method","params"}) of these
  // methods, until the connection goes down.
  Receiver<json::Value> subscribe_methods(std::vector<std::string> methods);
  // Connection events, the current state first.
  Receiver<ConnectionEvent> subscribe_connection();

  // One call; only while the connection is ready.
  Result<json::Value> request(std::string_view method, json::Value params);
  // The one request path; a pinned generation must still be current.
  Result<json::Value> request_for_generation(std::string_view method, json::Value params,
                                             std::optional<std::uint64_t> pinned);
  // Queues one frame for that generation's writer without waiting.
  Result<void> send_frame(std::uint64_t generation, protocol::Frame frame);
  // Queues typed input, already cut into frames of one channel, whole or
  // not at all, never waiting: the first frame joins the input queued just
  // before it when there is room in that frame; a queue without room for
  // them all refuses them with `output_queue_full_text`.
  Result<void> send_input_frames(std::uint64_t generation, std::vector<protocol::Frame> frames);

  // The typed call of one method descriptor: its params record out, its
  // result record back.
  template <class M>
  Result<typename M::Result> call(const typename M::Params& params) {
    auto value = request(M::name, json::to_value(params));
    if (!value) return std::unexpected(std::move(value.error()));
    auto decoded = json::from_value<typename M::Result>(*value);
    if (!decoded) return fail(decoded.error().text());
    return std::move(*decoded);
  }

  // ---- terminal streams ----
  Result<TerminalStream> attach(std::string launch_id, std::uint16_t cols, std::uint16_t rows,
                                bool observe);
  Result<void> input(std::uint32_t handle, protocol::ByteView bytes);
  Result<void> credit(std::uint32_t handle, std::uint64_t amount);
  Result<void> resize(std::uint32_t handle, std::uint16_t cols, std::uint16_t rows);
  Result<void> focus(std::uint32_t handle, bool focused);
  Result<void> facts(std::uint32_t handle, const protocol::ViewerFact& fact);
  Result<void> detach(std::uint32_t handle);
  // Whether the stream's records come straight from the holder now (its
  // direct path started), rather than through the service.
  bool stream_is_direct(std::uint32_t handle) const;
  // Whether input given now can reach the stream: it is still attached, and
  // the direct path its keys take (when they take one) has not broken. A
  // stream that ended so is closed to its view soon after, and the view
  // attaches it again; what it types meanwhile waits for that.
  bool stream_takes_input(std::uint32_t handle) const;
  // Whether the stream ended because its queue overflowed since the last
  // question; the mark is forgotten.
  bool take_stream_overflow(std::uint32_t handle);
  // "handoff.prepare" and "handoff.commit", with the stream's channel.
  Result<json::Value> terminal_request(std::uint32_t handle, std::string_view method,
                                       json::Value params);
  Result<void> write_stream(std::uint32_t handle, std::uint8_t kind, protocol::ByteView payload);

  // What is held for streams not yet attached (for tests and diagnostics).
  struct UnclaimedStreams {
    std::size_t bytes = 0;
    std::size_t output_bytes = 0;
    std::size_t channels = 0;
  };
  UnclaimedStreams unclaimed_streams() const;

  // Ends the connection of `generation` (if still current) and, when it had
  // been ready, schedules recovery.
  void transport_failed(std::uint64_t generation, std::string reason);

 private:
  struct Pending {
    Sender<Result<json::Value>> reply;
    std::uint64_t generation = 0;
  };
  struct Subscriber {
    std::vector<std::string> methods;
    Sender<json::Value> sender;
  };

  Result<void> connect_once(std::uint64_t epoch);
  Result<void> start_connection_threads(std::uint64_t generation,
                                        std::shared_ptr<BridgeInput> input,
                                        std::shared_ptr<FrameSource> source,
                                        Receiver<protocol::Frame> frames);
  // Writes a frame for the current bridge from this thread when it may,
  // else queues it for the writer thread.
  Offer offer_frame(Bridge& bridge, protocol::Frame& frame);
  Result<void> handshake(std::uint64_t generation, std::uint64_t epoch);
  // Takes the service's socket from this generation's bridge when it
  // offers it; without an offer, or declined, the bridge copies on.
  Result<void> take_service_socket(std::uint64_t generation);
  void disconnect_current_under_gate(const std::string& reason);
  void set_state(ConnectionState state, std::optional<std::string> reason);
  ConnectionEvent current_event(std::optional<std::string> reason) const;
  void schedule_recovery(std::uint64_t epoch);
  // Keeps what a failed automatic attempt's bridge said, in the user's
  // words, while the connection stays down.
  void explain_failure(const Error& error);

  // Reader-thread side.
  std::expected<void, std::string> dispatch(std::uint64_t generation, protocol::Frame frame);
  void deliver_reply(std::uint64_t generation, std::uint64_t id, Result<json::Value> outcome);
  void deliver_notification(std::uint64_t generation, std::string_view method,
                            std::string_view payload);
  // A stream's frame from the service, or (`direct`) from its direct path.
  std::expected<void, std::string> receive_stream_frame(std::uint64_t generation,
                                                        protocol::Frame frame, bool direct = false);
  // The service's marker came for `channel`: the stream goes on over the
  // socket that came with it, and its keys follow the fence.
  void start_direct_path(std::uint64_t generation, std::uint32_t channel);
  // The path joins the reading and the stream's keys follow its fence.
  void open_direct_path(std::uint64_t generation, std::uint32_t channel,
                        std::shared_ptr<DirectPath> path);

  Result<TerminalStream> register_stream(std::uint64_t generation, std::uint32_t channel,
                                         TerminalStream stream, Sender<StreamEvent> sender);

  static void run_writer(std::weak_ptr<CoreClient> client, Receiver<protocol::Frame> frames,
                         std::shared_ptr<BridgeInput> input, std::uint64_t generation);
  static void run_reader(std::weak_ptr<CoreClient> client, std::shared_ptr<FrameSource> source,
                         std::uint64_t generation);
  static void run_recovery(std::shared_ptr<RecoveryControl> recovery,
                           std::weak_ptr<CoreClient> client, std::uint64_t epoch);

  const std::filesystem::path executable_;
  const std::filesystem::path data_dir_;
  const std::shared_ptr<RecoveryControl> recovery_;

  std::mutex reconnect_gate_;
  mutable std::mutex connection_gate_;

  mutable std::mutex bridge_mutex_;
  std::unique_ptr<Bridge> bridge_;

  std::atomic<std::uint64_t> generation_{0};
  std::atomic<std::uint64_t> next_request_id_{1};
  std::atomic<std::uint32_t> next_stream_handle_{1};

  mutable std::mutex state_mutex_;
  ConnectionState state_ = ConnectionState::Disconnected;
  std::optional<std::string> failure_explanation_;

  mutable std::mutex hello_mutex_;
  std::optional<protocol::Hello> hello_;

  std::mutex pending_mutex_;
  std::unordered_map<std::uint64_t, Pending> pending_;

  // Held from a key's choice of path to its queueing (before `streams_mutex_`).
  std::mutex input_route_;
  mutable std::mutex streams_mutex_;
  std::unique_ptr<Streams> streams_;

  std::mutex subscribers_mutex_;
  std::vector<Subscriber> subscribers_;

  std::mutex connection_subscribers_mutex_;
  std::vector<Sender<ConnectionEvent>> connection_subscribers_;
};

}  // namespace tarv::client
