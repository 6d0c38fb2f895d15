// Connection attempts, the handshake, the per-generation writer and reader
// threads, transport failures and automatic recovery.

#include <pthread.h>

#include <system_error>
#include <thread>

#include "bridge.hpp"
#include "bridge_errors.hpp"
#include "frame_source.hpp"
#include "tarv/client/connect_failure_texts.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/protocol/frame_io.hpp"

namespace tarv::client {
namespace {

// Linux keeps 15 bytes of a thread's name, so the threads carry short forms
// of "tarv-connection-writer", "-reader" and "-supervisor".
constexpr const char* writer_thread_name = "tarv-conn-write";
constexpr const char* reader_thread_name = "tarv-conn-read";
constexpr const char* supervisor_thread_name = "tarv-conn-super";

void name_this_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

// The reader's reason when the bridge closed its end.
constexpr std::string_view closed_text = "core connection closed";

// How long a failed attempt waits for the bridge's last words: it has
// ended or been killed by then, so this bounds only a stuck pipe.
constexpr std::chrono::seconds bridge_reason_wait{5};

std::string io_error_text(const std::error_code& error) {
  switch (protocol::io_error_kind(error)) {
    case protocol::IoErrorKind::UnexpectedEof: return "failed to fill whole buffer";
    case protocol::IoErrorKind::WriteZero: return "failed to write whole buffer";
    default: return error.message();
  }
}

}  // namespace

Result<void> CoreClient::reconnect() {
  std::uint64_t seen_generation = 0;
  ConnectionState seen_state = ConnectionState::Disconnected;
  {
    std::lock_guard gate(connection_gate_);
    seen_generation = generation_.load();
    seen_state = connection_state();
  }
  std::lock_guard attempts(reconnect_gate_);
  const bool untouched =
      seen_state != ConnectionState::Connecting && generation_.load() == seen_generation;
  // An attempt that was already running when we were called has produced
  // a working connection meanwhile: that is the fresh connection asked for.
  if (!untouched && connection_state() == ConnectionState::Ready) return {};
  auto epoch = recovery_->take_manual();
  if (!epoch) return fail("core client is closed");
  return connect_once(*epoch);
}

Result<void> CoreClient::connect_once(std::uint64_t epoch) {
  std::uint64_t generation = 0;
  {
    std::lock_guard gate(connection_gate_);
    if (!recovery_->current(epoch)) return fail("connection recovery was cancelled");
    disconnect_current_under_gate("connection replaced");
    set_state(ConnectionState::Connecting, std::nullopt);
    generation = generation_.load();
  }

  auto spawned = spawn_bridge(executable_, data_dir_);
  if (!spawned) {
    const std::string text = spawned.error().message();
    transport_failed(generation, text);
    return std::unexpected(Error(text).context("start core connection bridge"));
  }
  const auto bridge_said = BridgeErrors::watch(std::move(spawned->errors));
  auto [writer, frames] = make_channel<protocol::Frame>(writer_queue_capacity);
  auto input = std::make_shared<BridgeInput>(std::move(spawned->input));
  auto link = std::make_shared<LinkSwitch>(std::move(spawned->handover));
  auto source = std::make_shared<FrameSource>(std::move(spawned->output), link);
  {
    std::lock_guard gate(connection_gate_);
    if (generation_.load() != generation || !recovery_->current(epoch)) {
      spawned->child.kill_and_reap();
      return fail("connection was cancelled while starting");
    }
    std::lock_guard lock(bridge_mutex_);
    bridge_ = std::make_unique<Bridge>(
        Bridge{std::move(writer), input, std::move(spawned->child), generation, link, source});
  }

  if (auto started = start_connection_threads(generation, std::move(input), std::move(source),
                                              std::move(frames));
      !started)
    return started;

  if (auto greeted = handshake(generation, epoch); !greeted) {
    // A bridge that could not reach or start the service said why on its
    // standard error and ended; its closed pipes ended the connection
    // before the hello failed: that reason is the failure. Any other
    // failure (a refused or late hello, the bridge still there) is its own.
    const bool bridge_ended = generation_.load() != generation;
    transport_failed(generation, greeted.error().render());
    if (auto reason =
            bridge_ended && bridge_said ? bridge_said->last_line(bridge_reason_wait) : std::nullopt)
      return std::unexpected(Error(*reason).context(std::string(bridge_ended_text)));
    return greeted;
  }
  return {};
}

Result<void> CoreClient::start_connection_threads(std::uint64_t generation,
                                                  std::shared_ptr<BridgeInput> input,
                                                  std::shared_ptr<FrameSource> source,
                                                  Receiver<protocol::Frame> frames) {
  std::weak_ptr<CoreClient> self = weak_from_this();
  try {
    std::thread([self, frames = std::move(frames), input = std::move(input), generation]() mutable {
      run_writer(self, std::move(frames), std::move(input), generation);
    }).detach();
  } catch (const std::system_error& e) {
    transport_failed(generation, "could not start connection writer");
    return std::unexpected(Error(e.what()).context("start connection writer"));
  }
  try {
    std::thread([self, source = std::move(source), generation]() mutable {
      run_reader(self, std::move(source), generation);
    }).detach();
  } catch (const std::system_error& e) {
    transport_failed(generation, "could not start connection reader");
    return std::unexpected(Error(e.what()).context("start connection reader"));
  }
  return {};
}

Result<void> CoreClient::handshake(std::uint64_t generation, std::uint64_t epoch) {
  auto reply =
      request_for_generation("hello", json::to_value(protocol::HelloParams{}), std::nullopt);
  if (!reply) return std::unexpected(std::move(reply.error()));

  // The host is compared below, under the gate, against the pinned hello.
  auto accepted = protocol::accept_hello(*reply, std::nullopt);
  if (!accepted) {
    recovery_->block();
    if (accepted.error() == protocol::invalid_hello_text) {
      auto decoded = json::from_value<protocol::Hello>(*reply);
      std::string cause = decoded ? accepted.error() : decoded.error().text();
      return std::unexpected(Error(std::move(cause)).context(accepted.error()));
    }
    return fail(accepted.error());
  }
  if (auto taken = take_service_socket(generation); !taken) return taken;

  std::lock_guard gate(connection_gate_);
  if (generation_.load() != generation || !recovery_->current(epoch))
    return fail("connection changed during hello");
  {
    std::lock_guard lock(hello_mutex_);
    if (hello_ && hello_->host_id != accepted->host_id) {
      recovery_->block();
      return fail(std::string(protocol::host_changed_text));
    }
    hello_ = std::move(*accepted);
  }
  recovery_->finish(epoch);
  {
    std::lock_guard lock(state_mutex_);
    failure_explanation_.reset();
  }
  set_state(ConnectionState::Ready, std::nullopt);
  return {};
}

Result<void> CoreClient::take_service_socket(std::uint64_t generation) {
  std::shared_ptr<LinkSwitch> link;
  std::shared_ptr<BridgeInput> input;
  {
    std::lock_guard lock(bridge_mutex_);
    if (!bridge_ || bridge_->generation != generation)
      return fail("connection changed during hello");
    link = bridge_->link;
    input = bridge_->input;
  }
  // Nothing but the hello has gone out on this generation (no other call
  // is let through before it is ready), and its answer is in: the bridge
  // has nothing of ours left to copy.
  auto socket = link->take(std::chrono::duration_cast<std::chrono::milliseconds>(reply_wait));
  if (!socket) return std::unexpected(std::move(socket.error()));
  if (!*socket) return {};
  if (!input->use_socket(*socket)) {
    link->unused();
    return fail("core connection changed during the hand-over");
  }
  link->handed(std::move(*socket));
  return {};
}

void CoreClient::transport_failed(std::uint64_t generation, std::string reason) {
  std::unique_lock gate(connection_gate_);
  if (generation_.load() != generation) return;
  const ConnectionState was = connection_state();
  disconnect_current_under_gate(reason);
  if (was != ConnectionState::Ready) return;  // a failing attempt schedules nothing

  const std::uint64_t after = generation_.load();
  gate.unlock();
  gate.lock();
  if (generation_.load() != after || connection_state() != ConnectionState::Disconnected) return;
  auto epoch = recovery_->schedule();
  gate.unlock();
  if (epoch) schedule_recovery(*epoch);
}

void CoreClient::explain_failure(const Error& error) {
  if (error.message() != bridge_ended_text) return;
  std::lock_guard lock(state_mutex_);
  if (state_ == ConnectionState::Disconnected)
    failure_explanation_ = connect_failure_text(error, data_dir_);
}

std::optional<std::string> CoreClient::failure_explanation() const {
  std::lock_guard lock(state_mutex_);
  return failure_explanation_;
}

void CoreClient::schedule_recovery(std::uint64_t epoch) {
  try {
    std::thread(run_recovery, recovery_, weak_from_this(), epoch).detach();
  } catch (const std::system_error&) {
    recovery_->finish(epoch);  // so that a later failure can schedule again
  }
}

void CoreClient::run_recovery(std::shared_ptr<RecoveryControl> recovery,
                              std::weak_ptr<CoreClient> weak, std::uint64_t epoch) {
  name_this_thread(supervisor_thread_name);
  std::optional<Error> last;
  for (std::size_t attempt = 0;; ++attempt) {
    const auto delay = recovery_delay(attempt, last ? &*last : nullptr);
    if (!delay || !recovery->wait(epoch, *delay)) break;
    auto client = weak.lock();
    if (!client) break;
    std::unique_lock attempts(client->reconnect_gate_);
    if (!recovery->current(epoch) || client->connection_state() == ConnectionState::Ready) break;
    auto connected = client->connect_once(epoch);
    attempts.unlock();
    if (connected) break;
    client->explain_failure(connected.error());
    last = std::move(connected.error());
  }
  recovery->finish(epoch);
}

void CoreClient::run_writer(std::weak_ptr<CoreClient> weak, Receiver<protocol::Frame> frames,
                            std::shared_ptr<BridgeInput> input, std::uint64_t generation) {
  name_this_thread(writer_thread_name);
  while (auto frame = frames.recv()) {
    if (auto failed = input->write_handed(*frame)) {
      if (auto client = weak.lock()) client->transport_failed(generation, io_error_text(failed));
      return;
    }
  }
}

void CoreClient::run_reader(std::weak_ptr<CoreClient> weak, std::shared_ptr<FrameSource> source,
                            std::uint64_t generation) {
  name_this_thread(reader_thread_name);
  for (;;) {
    auto woke = source->wait();
    std::unique_lock turn(source->turn());
    std::expected<FrameSource::Took, std::error_code> took;
    if (!woke)
      took = std::unexpected(woke.error());
    else if (*woke == FrameSource::Woke::ended)
      took = source->finish();
    else
      took = source->take(FrameSource::Taker::reader_thread);
    // Frames are handed on under the turn, so that no other reader hands
    // on a later one first; the end is reported outside it.
    for (;;) {
      // The client is held only while a frame is handed on: a reader
      // waiting for bytes keeps nothing alive.
      auto client = weak.lock();
      if (!client) return;
      // A replaced connection's reader stops without reporting anything.
      if (client->generation() != generation) return;
      if (!took || took->kind == FrameSource::Took::Kind::ended) {
        turn.unlock();
        if (!took) return client->transport_failed(generation, io_error_text(took.error()));
        return client->transport_failed(generation, std::string(closed_text));
      }
      if (took->kind == FrameSource::Took::Kind::drained) break;
      auto handled = took->direct
                         ? client->receive_stream_frame(generation, std::move(took->frame), true)
                         : client->dispatch(generation, std::move(took->frame));
      if (!handled) {
        turn.unlock();
        return client->transport_failed(generation, handled.error());
      }
      client.reset();
      took = source->take(FrameSource::Taker::reader_thread);
    }
  }
}

}  // namespace tarv::client
