// The client's life, its state, its subscribers and the request path.

#include "tarv/client/core_client.hpp"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "bridge.hpp"
#include "frame_source.hpp"
#include "streams.hpp"
#include "tarv/protocol/key_probe.hpp"
#include "tarv/protocol/rpc_envelope.hpp"

namespace tarv::client {

std::string_view debug_name(ConnectionState state) {
  switch (state) {
    case ConnectionState::Connecting: return "Connecting";
    case ConnectionState::Ready: return "Ready";
    case ConnectionState::Disconnected: return "Disconnected";
  }
  return "Disconnected";
}

void ignore_sigpipe() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
}

CoreClient::CoreClient(PassKey, std::filesystem::path executable, std::filesystem::path data_dir)
    : executable_(std::move(executable)),
      data_dir_(std::move(data_dir)),
      recovery_(std::make_shared<RecoveryControl>()),
      streams_(std::make_unique<Streams>()) {}

Result<std::shared_ptr<CoreClient>> CoreClient::connect(std::filesystem::path executable,
                                                        std::filesystem::path data_dir) {
  ignore_sigpipe();
  auto client = std::make_shared<CoreClient>(PassKey{}, std::move(executable), std::move(data_dir));
  if (auto first = client->reconnect(); !first) return std::unexpected(std::move(first.error()));
  return client;
}

// The last reference is gone: no event, no new generation, only release.
CoreClient::~CoreClient() {
  recovery_->close();
  std::unique_ptr<Bridge> bridge;
  {
    std::lock_guard lock(bridge_mutex_);
    bridge = std::move(bridge_);
  }
  if (bridge) bridge->end();
  bridge.reset();
  std::unordered_map<std::uint64_t, Pending> pending;
  {
    std::lock_guard lock(pending_mutex_);
    pending.swap(pending_);
  }
  for (auto& [id, call] : pending) {
    call.reply.try_send(fail("client closed; operation result may be unknown"));
  }
  // Destroying the remaining senders closes every stream, notification and
  // connection-event queue.
}

void CoreClient::close() {
  recovery_->close();
  std::lock_guard gate(connection_gate_);
  disconnect_current_under_gate("client closed");
  std::lock_guard lock(connection_subscribers_mutex_);
  connection_subscribers_.clear();
}

ConnectionState CoreClient::connection_state() const {
  std::lock_guard lock(state_mutex_);
  return state_;
}

bool CoreClient::link_is_direct() const {
  std::lock_guard lock(bridge_mutex_);
  return bridge_ && bridge_->link->direct();
}

std::optional<std::uint64_t> CoreClient::lend_reading(std::chrono::milliseconds window) {
  std::lock_guard lock(bridge_mutex_);
  if (!bridge_ || !bridge_->source->lend(window)) return std::nullopt;
  return bridge_->generation;
}

int CoreClient::reading_fd(std::uint64_t generation) const {
  std::lock_guard lock(bridge_mutex_);
  if (!bridge_ || bridge_->generation != generation) return -1;
  return bridge_->source->dup_socket();
}

bool CoreClient::read_turn(std::uint64_t generation) {
  std::shared_ptr<FrameSource> source;
  {
    std::lock_guard lock(bridge_mutex_);
    if (!bridge_ || bridge_->generation != generation) return false;
    source = bridge_->source;
  }
  if (!source->lent()) return false;
  std::optional<std::string> failed;
  {
    // The reader thread is at it (it began before the lending): it hands
    // on what it reads, and the socket stays readable for the next call
    // when it leaves anything.
    std::unique_lock turn(source->turn(), std::try_to_lock);
    if (!turn.owns_lock() || !source->on_socket()) return true;
    for (;;) {
      auto took = source->take(FrameSource::Taker::lent_loop);
      if (!took) {
        failed = took.error().message();
        break;
      }
      if (took->kind == FrameSource::Took::Kind::drained) break;
      // The end stays readable: the reader thread meets it on its turn and
      // reports it, as it reports every end; this loop stops polling.
      if (took->kind == FrameSource::Took::Kind::ended) return false;
      auto handled = took->direct ? receive_stream_frame(generation, std::move(took->frame), true)
                                  : dispatch(generation, std::move(took->frame));
      if (!handled) {
        failed = std::move(handled.error());
        break;
      }
    }
  }
  if (failed) {
    transport_failed(generation, *failed);
    return false;
  }
  return source->lent();
}

std::optional<protocol::Hello> CoreClient::hello() const {
  std::lock_guard lock(hello_mutex_);
  return hello_;
}

ConnectionEvent CoreClient::current_event(std::optional<std::string> reason) const {
  ConnectionEvent event;
  event.generation = generation_.load();
  event.state = connection_state();
  {
    std::lock_guard lock(hello_mutex_);
    if (hello_) event.core_instance_id = hello_->core_instance_id;
  }
  event.reason = std::move(reason);
  return event;
}

void CoreClient::set_state(ConnectionState state, std::optional<std::string> reason) {
  {
    std::lock_guard lock(state_mutex_);
    state_ = state;
  }
  const ConnectionEvent event = current_event(std::move(reason));
  std::lock_guard lock(connection_subscribers_mutex_);
  std::erase_if(connection_subscribers_,
                [&](Sender<ConnectionEvent>& s) { return s.try_send(event) != Offer::accepted; });
}

void CoreClient::disconnect_current_under_gate(const std::string& reason) {
  generation_.fetch_add(1);

  std::unique_ptr<Bridge> bridge;
  {
    std::lock_guard lock(bridge_mutex_);
    bridge = std::move(bridge_);
  }
  if (bridge) bridge->end();
  bridge.reset();  // drops the writer queue, which ends the writer thread

  std::unordered_map<std::uint64_t, Pending> pending;
  {
    std::lock_guard lock(pending_mutex_);
    pending.swap(pending_);
  }
  const std::string unknown = reason + "; operation result may be unknown";
  for (auto& [id, call] : pending) call.reply.try_send(fail(unknown));

  {
    std::lock_guard lock(subscribers_mutex_);
    subscribers_.clear();
  }

  {
    std::lock_guard lock(streams_mutex_);
    for (auto& [channel, sender] : streams_->active) {
      sender.try_send(stream_event::Closed{reason});
      sender.close();
    }
    streams_ = std::make_unique<Streams>();
  }

  set_state(ConnectionState::Disconnected, reason);
}

Receiver<json::Value> CoreClient::subscribe_methods(std::vector<std::string> methods) {
  auto [sender, receiver] = make_channel<json::Value>(notification_queue_capacity);
  std::lock_guard lock(subscribers_mutex_);
  std::erase_if(subscribers_, [](const Subscriber& s) { return !s.sender.open(); });
  if (subscribers_.size() >= max_notification_subscribers) {
    sender.close();
    return std::move(receiver);
  }
  subscribers_.push_back(Subscriber{std::move(methods), std::move(sender)});
  return std::move(receiver);
}

Receiver<ConnectionEvent> CoreClient::subscribe_connection() {
  std::lock_guard gate(connection_gate_);
  auto [sender, receiver] = make_channel<ConnectionEvent>(connection_queue_capacity);
  sender.try_send(current_event(std::nullopt));
  std::lock_guard lock(connection_subscribers_mutex_);
  std::erase_if(connection_subscribers_,
                [](const Sender<ConnectionEvent>& s) { return !s.open(); });
  if (connection_subscribers_.size() >= max_connection_subscribers) {
    sender.close();
    return std::move(receiver);
  }
  connection_subscribers_.push_back(std::move(sender));
  return std::move(receiver);
}

Result<json::Value> CoreClient::request(std::string_view method, json::Value params) {
  if (connection_state() != ConnectionState::Ready) return fail("core connection is not ready");
  return request_for_generation(method, std::move(params), std::nullopt);
}

Result<json::Value> CoreClient::request_for_generation(std::string_view method, json::Value params,
                                                       std::optional<std::uint64_t> pinned) {
  const std::uint64_t id = next_request_id_.fetch_add(1);
  auto [reply, slot] = make_channel<Result<json::Value>>(1);
  const std::string text =
      json::to_text(protocol::RpcRequest::make(id, std::string(method), std::move(params)));

  std::uint64_t sent_on = 0;
  {
    std::lock_guard gate(connection_gate_);
    if (method != "hello" && connection_state() != ConnectionState::Ready)
      return fail("core connection is not ready");
    sent_on = generation_.load();
    if (pinned && *pinned != sent_on) return fail("terminal connection changed before dispatch");

    std::lock_guard lock(pending_mutex_);
    if (pending_.size() >= max_pending_calls) return fail("too many pending core calls");
    pending_.emplace(id, Pending{std::move(reply), sent_on});
    protocol::Frame frame{0, protocol::frame_kind::data, protocol::Bytes(text.begin(), text.end())};
    if (auto queued = send_frame(sent_on, std::move(frame)); !queued) {
      pending_.erase(id);
      return std::unexpected(std::move(queued.error()));
    }
  }

  // Timed out, or the registration was dropped without a value (a reply
  // that came over another generation): either way the outcome is unknown.
  auto outcome = slot.recv_for(reply_wait);
  if (!outcome) {
    std::lock_guard lock(pending_mutex_);
    pending_.erase(id);
    return fail("core call " + std::string(method) +
                " was not confirmed; query the original operation before retrying");
  }
  if (!*outcome) return std::move(*outcome);
  if (generation_.load() != sent_on)
    return fail("connection changed before the result was applied; query the original operation");
  return std::move(*outcome);
}

Result<void> CoreClient::send_frame(std::uint64_t generation, protocol::Frame frame) {
  if (auto valid = protocol::validate_frame(frame); !valid) return fail(valid.error().message());
  std::lock_guard lock(bridge_mutex_);
  if (!bridge_) return fail("core connection is unavailable");
  if (bridge_->generation != generation) return fail("connection generation expired");
  switch (offer_frame(*bridge_, frame)) {
    case Offer::accepted: return {};
    case Offer::full: return fail(std::string(output_queue_full_text));
    case Offer::closed: break;
  }
  return fail("core writer disconnected; operation result may be unknown");
}

}  // namespace tarv::client

namespace tarv::client {

namespace {

// Input for one channel may share a frame with the input queued before it:
// order is kept (only the newest frame grows) and a key burst costs one
// place in the queue.
bool join_input(protocol::Frame& newest, const protocol::Frame& next) {
  if (newest.channel != next.channel || newest.kind != protocol::frame_kind::data ||
      next.kind != protocol::frame_kind::data)
    return false;
  if (newest.payload.size() + next.payload.size() > protocol::max_stream_data) return false;
  newest.payload.insert(newest.payload.end(), next.payload.begin(), next.payload.end());
  return true;
}

// Whether `next` would join `newest` (join_input's test, changing nothing).
bool input_fits(const protocol::Frame& newest, const protocol::Frame& next) {
  return newest.channel == next.channel && newest.kind == protocol::frame_kind::data &&
         next.kind == protocol::frame_kind::data &&
         newest.payload.size() + next.payload.size() <= protocol::max_stream_data;
}

}  // namespace

Offer CoreClient::offer_frame(Bridge& bridge, protocol::Frame& frame) {
  // A key typed into an idle connection leaves from this thread: no hand-off
  // to the writer thread and no wake-up of it stand between it and the wire.
  if (bridge.input->write_now(frame) == BridgeInput::Direct::written) return Offer::accepted;
  return bridge.input->hand_over([&](std::size_t& counted) {
    const Offer offer = bridge.writer.try_send(std::move(frame));
    counted = offer == Offer::accepted ? 1 : 0;
    return offer;
  });
}

Result<void> CoreClient::send_input_frames(std::uint64_t generation,
                                           std::vector<protocol::Frame> frames) {
  protocol::key_probe::stamp("client.input");
  if (frames.empty()) return {};
  for (const auto& frame : frames)
    if (auto valid = protocol::validate_frame(frame); !valid) return fail(valid.error().message());
  std::lock_guard lock(bridge_mutex_);
  if (!bridge_) return fail("core connection is unavailable");
  if (bridge_->generation != generation) return fail("connection generation expired");
  if (frames.size() == 1 &&
      bridge_->input->write_now(frames.front()) == BridgeInput::Direct::written)
    return {};
  const Offer offer = bridge_->input->hand_over([&](std::size_t& counted) {
    return bridge_->writer.try_send_all_or_fold(frames, join_input, input_fits, &counted);
  });
  switch (offer) {
    case Offer::accepted: return {};
    case Offer::full: return fail(std::string(output_queue_full_text));
    case Offer::closed: break;
  }
  return fail("core writer disconnected; operation result may be unknown");
}

}  // namespace tarv::client
