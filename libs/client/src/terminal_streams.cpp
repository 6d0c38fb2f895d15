// Terminal streams on the client: attaching, the frames a view sends, the
// frames the service sends on a stream channel, and frames that arrive
// before their attach reply has been processed.

#include <algorithm>
#include <variant>

#include "bridge.hpp"
#include "streams.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/protocol/key_probe.hpp"
#include "tarv/protocol/method_catalogue.hpp"
#include "tarv/protocol/stream_payloads.hpp"
#include "tarv/protocol/terminal_attach.hpp"

namespace tarv::client {
namespace {

template <class T>
void keep_newest(std::deque<T>& queue, T value, std::size_t limit) {
  queue.push_back(value);
  while (queue.size() > limit) queue.pop_front();
}

void put_u16(protocol::Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xff));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

protocol::ByteView view_of(const protocol::Bytes& bytes) { return {bytes.data(), bytes.size()}; }

// The event a service frame makes; nothing for a credit frame.
std::expected<std::optional<StreamEvent>, std::string> stream_event_of(protocol::Frame frame) {
  auto read = protocol::read_server_stream_frame(std::move(frame));
  if (!read) return std::unexpected(read.error().message());
  return std::visit(
      [](auto&& e) -> std::expected<std::optional<StreamEvent>, std::string> {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, protocol::TerminalOutput>) {
          return StreamEvent{stream_event::Output{std::move(e.bytes)}};
        } else if constexpr (std::is_same_v<E, protocol::TerminalClosed>) {
          return StreamEvent{stream_event::Closed{std::move(e.reason)}};
        } else if constexpr (std::is_same_v<E, protocol::TerminalResized>) {
          return StreamEvent{stream_event::Size{e.size.cols, e.size.rows}};
        } else if constexpr (std::is_same_v<E, protocol::TerminalFacts>) {
          auto fact = protocol::read_core_fact(e.json);
          if (!fact) return std::unexpected(fact.error().text());
          return StreamEvent{stream_event::Fact{std::move(*fact)}};
        } else {
          return std::optional<StreamEvent>{};
        }
      },
      std::move(*read));
}

// The most output bytes one queued event holds after others joined it.
constexpr std::size_t max_joined_output = 65'536;

// Output joins the output queued last and not yet read: a program writing
// small pieces as fast as it can would otherwise fill the view's queue of
// events long before its credit of bytes runs out.
bool join_output(StreamEvent& queued, StreamEvent& next) {
  auto* last = std::get_if<stream_event::Output>(&queued);
  auto* more = std::get_if<stream_event::Output>(&next);
  if (!last || !more || last->bytes.size() + more->bytes.size() > max_joined_output) return false;
  last->bytes.insert(last->bytes.end(), more->bytes.begin(), more->bytes.end());
  return true;
}

}  // namespace

// ---- the tables ----

Streams::~Streams() {
  for (auto* table : {&paths, &waiting_paths})
    for (auto& [channel, path] : *table) path->shut();
}

bool Streams::is_retired(std::uint32_t channel) const {
  return std::find(retired.begin(), retired.end(), channel) != retired.end();
}

std::deque<HeldEvent> Streams::claim(std::uint32_t channel) {
  std::deque<HeldEvent> held;
  auto found = unclaimed.find(channel);
  if (found == unclaimed.end()) return held;
  held = std::move(found->second);
  unclaimed.erase(found);
  for (const auto& h : held) {
    unclaimed_bytes -= h.length;
    if (std::holds_alternative<stream_event::Output>(h.event)) unclaimed_output_bytes -= h.length;
  }
  return held;
}

void Streams::retire(std::uint32_t channel) {
  if (auto found = active.find(channel); found != active.end()) {
    found->second.close();
    active.erase(found);
  }
  for (auto* table : {&paths, &waiting_paths}) {
    if (auto path = table->find(channel); path != table->end()) {
      // The holder lets the viewer go; the reading meets the path's end.
      path->second->shut();
      table->erase(path);
    }
  }
  keys_direct.erase(channel);
  keys_via_service.erase(channel);
  relayed_owed.erase(channel);
  std::erase_if(handles, [&](const auto& entry) { return entry.second.channel == channel; });
  claim(channel);
  keep_newest(retired, channel, max_remembered_channels);
}

std::uint32_t Streams::handle_of(std::uint32_t channel) const {
  for (const auto& [handle, slot] : handles)
    if (slot.channel == channel) return handle;
  return 0;
}

void Streams::mark_overflow(std::uint32_t handle) {
  keep_newest(overflowed, handle, max_overflow_marks);
}

CoreClient::UnclaimedStreams CoreClient::unclaimed_streams() const {
  std::lock_guard lock(streams_mutex_);
  return {streams_->unclaimed_bytes, streams_->unclaimed_output_bytes, streams_->unclaimed.size()};
}

// ---- frames from the service ----

void CoreClient::start_direct_path(std::uint64_t generation, std::uint32_t channel) {
  std::shared_ptr<FrameSource> source;
  {
    std::lock_guard lock(bridge_mutex_);
    if (bridge_ && bridge_->generation == generation) source = bridge_->source;
  }
  UniqueFd socket = source ? source->take_passed() : UniqueFd();
  std::shared_ptr<DirectPath> path;
  if (socket.get() >= 0) path = std::make_shared<DirectPath>(std::move(socket), channel);
  {
    std::lock_guard lock(streams_mutex_);
    Streams& s = *streams_;
    if (generation_.load() != generation || s.is_retired(channel)) return;
    if (path && !s.active.contains(channel)) {
      // The attach's answer is still on its way to its caller: the path
      // waits, unread, so that nothing more piles up for a stream nobody
      // watches yet (the holder holds what it has for it meanwhile).
      s.waiting_paths[channel] = std::move(path);
      return;
    }
    if (!path) {
      // The service moved the stream to a path whose socket never came:
      // the view re-attaches, as for any stream the service let go.
      if (auto found = s.active.find(channel); found != s.active.end())
        (void)found->second.try_send(stream_event::Closed{std::string(direct_path_closed_reason)});
      s.retire(channel);
    }
  }
  if (!path) {
    [[maybe_unused]] auto told = send_frame(generation, protocol::detach_frame(channel));
    return;
  }
  open_direct_path(generation, channel, std::move(path));
}

void CoreClient::open_direct_path(std::uint64_t generation, std::uint32_t channel,
                                  std::shared_ptr<DirectPath> path) {
  std::lock_guard route(input_route_);
  {
    std::lock_guard lock(streams_mutex_);
    Streams& s = *streams_;
    if (generation_.load() != generation || s.is_retired(channel)) {
      path->shut();
      return;
    }
    s.paths[channel] = path;
    s.keys_direct.insert(channel);
  }
  std::shared_ptr<FrameSource> source;
  {
    std::lock_guard lock(bridge_mutex_);
    if (bridge_ && bridge_->generation == generation) source = bridge_->source;
  }
  if (!source) return;
  source->add_direct(std::move(path));
  // The fence goes after every key of this stream queued for the service,
  // and before any key takes the path (both under the route).
  const std::string fence =
      json::to_text(protocol::ViewerFact{protocol::ViewerNotice{protocol::DirectInput{}}});
  [[maybe_unused]] auto told =
      send_frame(generation, protocol::Frame{channel, protocol::frame_kind::facts,
                                             protocol::Bytes(fence.begin(), fence.end())});
}

std::expected<void, std::string> CoreClient::receive_stream_frame(std::uint64_t generation,
                                                                  protocol::Frame frame,
                                                                  bool direct) {
  const std::uint32_t channel = frame.channel;
  const std::size_t length = frame.payload.size();
  const bool relayed_output = !direct && frame.kind == protocol::frame_kind::data;
  if (frame.kind == protocol::frame_kind::data) protocol::key_probe::stamp("client.read");
  auto made = stream_event_of(std::move(frame));
  if (!made) return std::unexpected(std::move(made.error()));
  if (!*made) return {};
  StreamEvent event = std::move(**made);
  const bool is_output = std::holds_alternative<stream_event::Output>(event);
  const bool is_close = std::holds_alternative<stream_event::Closed>(event);
  if (const auto* fact = std::get_if<stream_event::Fact>(&event)) {
    if (const auto* notice = std::get_if<protocol::CoreNotice>(&fact->fact)) {
      // The marker is the client's own business: the view sees the stream
      // go on, whichever way its bytes come.
      if (!direct && std::holds_alternative<protocol::DirectPath>(*notice)) {
        start_direct_path(generation, channel);
        return {};
      }
      if (const auto* owner = std::get_if<protocol::SizeOwner>(notice); owner && owner->remote) {
        std::lock_guard route(input_route_);
        std::lock_guard lock(streams_mutex_);
        streams_->keys_via_service.insert(channel);
      }
    }
  }
  if (direct && is_close) {
    // The holder ended the stream (the program's exit, or a path it let
    // go): the service's side of the stream goes too.
    [[maybe_unused]] auto told = send_frame(generation, protocol::detach_frame(channel));
  }

  std::uint32_t overflowed = 0;
  {
    std::lock_guard lock(streams_mutex_);
    Streams& s = *streams_;
    if (generation_.load() != generation || s.is_retired(channel)) return {};
    if (relayed_output) s.relayed_owed[channel] += length;

    if (auto found = s.active.find(channel); found != s.active.end()) {
      if (found->second.try_send_or_fold(event, join_output) == Offer::accepted) {
        if (is_close) s.retire(channel);
        return {};
      }
      overflowed = s.handle_of(channel);
      s.retire(channel);
      if (overflowed != 0) s.mark_overflow(overflowed);
    } else {
      const std::size_t output = is_output ? length : 0;
      // The channel cap counts channels: a frame for one already held is
      // measured by the byte and event budgets alone.
      const bool new_channel = !s.unclaimed.contains(channel);
      if (s.unclaimed_bytes + length > max_unclaimed_bytes ||
          s.unclaimed_output_bytes + output > max_unclaimed_output_bytes ||
          (new_channel && s.unclaimed.size() >= max_unclaimed_channels))
        return std::unexpected(
            std::string("unclaimed terminal stream exceeded reconstruction budget"));
      auto& held = s.unclaimed[channel];
      if (held.size() >= max_unclaimed_events)
        return std::unexpected(std::string("unclaimed terminal event queue overflowed"));
      held.push_back(HeldEvent{std::move(event), length});
      s.unclaimed_bytes += length;
      s.unclaimed_output_bytes += output;
      return {};
    }
  }
  // The view stopped reading: only its stream ends, and the service is told.
  [[maybe_unused]] auto told = send_frame(generation, protocol::detach_frame(channel));
  return {};
}

// ---- attaching ----

Result<TerminalStream> CoreClient::attach(std::string launch_id, std::uint16_t cols,
                                          std::uint16_t rows, bool observe) {
  if (cols == 0 || rows == 0) return fail("terminal size must be nonzero");
  const std::uint64_t generation = generation_.load();
  // A direct path is asked for only where a descriptor can come: on the
  // service's own socket, not through the bridge's pipes.
  json::Value params = json::to_value(
      protocol::AttachParams{launch_id, cols, rows, observe, !observe && link_is_direct()});
  if (connection_state() != ConnectionState::Ready) return fail("core connection is not ready");
  auto reply =
      request_for_generation(protocol::TerminalAttach::name, std::move(params), std::nullopt);
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto attached = json::from_value<protocol::AttachResult>(*reply);
  if (!attached) return fail(std::string(protocol::invalid_attach_reply_text));
  if (attached->launch_id != launch_id || attached->channel == 0)
    return fail("attach did not identify the requested execution");

  auto [sender, receiver] = make_channel<StreamEvent>(stream_queue_capacity);
  const std::uint32_t handle = next_stream_handle_.fetch_add(1);
  if (handle == 0) return fail("client stream handles exhausted");
  TerminalStream stream{std::move(attached->launch_id),
                        std::move(receiver),
                        attached->rebuild_bytes,
                        handle,
                        attached->cols,
                        attached->rows};
  return register_stream(generation, attached->channel, std::move(stream), std::move(sender));
}

Result<TerminalStream> CoreClient::register_stream(std::uint64_t generation, std::uint32_t channel,
                                                   TerminalStream stream,
                                                   Sender<StreamEvent> sender) {
  std::optional<Error> failure;
  bool reused = false;
  std::shared_ptr<DirectPath> path;
  {
    std::lock_guard lock(streams_mutex_);
    Streams& s = *streams_;
    if (generation_.load() != generation || connection_state() != ConnectionState::Ready) {
      failure = Error("connection changed during attach");
    } else if (s.handles.size() >= max_attached_streams) {
      failure = Error("too many attached terminal streams");
    } else if (s.active.contains(channel) || s.is_retired(channel)) {
      reused = true;
    } else {
      bool closed = false;
      for (auto& held : s.claim(channel)) {
        closed = closed || std::holds_alternative<stream_event::Closed>(held.event);
        if (sender.try_send(std::move(held.event)) != Offer::accepted) {
          failure = Error("attach reconstruction queue overflowed");
          break;
        }
      }
      if (!failure && closed) {
        // The stream ended before anyone could watch it: the view gets what
        // was held, then the end.
        sender.close();
        s.retire(channel);
        return stream;
      }
      if (!failure) {
        s.handles[stream.handle] = StreamSlot{generation, channel};
        s.active.emplace(channel, std::move(sender));
        auto waiting = s.waiting_paths.extract(channel);
        if (waiting) path = std::move(waiting.mapped());
      }
    }
  }
  if (!failure && !reused) {
    // A path whose marker came before the attach's answer was taken in
    // starts now that its stream has a view.
    if (path) open_direct_path(generation, channel, std::move(path));
    return stream;
  }
  sender.close();
  if (reused) {
    transport_failed(generation, "core reused a terminal channel");
    failure = Error("core reused an active terminal channel");
  }
  [[maybe_unused]] auto told = send_frame(generation, protocol::detach_frame(channel));
  return std::unexpected(std::move(*failure));
}

// ---- frames from the view ----

Result<void> CoreClient::write_stream(std::uint32_t handle, std::uint8_t kind,
                                      protocol::ByteView payload) {
  StreamSlot slot;
  {
    std::lock_guard lock(streams_mutex_);
    auto found = streams_->handles.find(handle);
    if (found == streams_->handles.end()) return fail("terminal is no longer attached");
    slot = found->second;
  }
  protocol::Frame frame{slot.channel, kind, protocol::Bytes(payload.begin(), payload.end())};
  auto queued = send_frame(slot.generation, std::move(frame));
  if (!queued) transport_failed(slot.generation, queued.error().message());
  return queued;
}

Result<void> CoreClient::input(std::uint32_t handle, protocol::ByteView bytes) {
  // Which way a key goes and its queueing are one step, so that no key
  // sent through the service lands after the direct path's fence.
  std::lock_guard route(input_route_);
  StreamSlot slot;
  std::shared_ptr<DirectPath> path;
  {
    std::lock_guard lock(streams_mutex_);
    auto found = streams_->handles.find(handle);
    if (found == streams_->handles.end()) return fail("terminal is no longer attached");
    slot = found->second;
    const Streams& s = *streams_;
    if (s.keys_direct.contains(slot.channel) && !s.keys_via_service.contains(slot.channel))
      if (auto p = s.paths.find(slot.channel); p != s.paths.end()) path = p->second;
  }
  // Whole or not at all, and never waiting: a queue without room refuses
  // the input at once (the connection goes on; the caller says so), so
  // nothing reported as sent is ever cut or dropped.
  if (path) {
    protocol::key_probe::stamp("client.input");
    return path->send_input(bytes);
  }
  std::vector<protocol::Frame> frames;
  frames.reserve(bytes.size() / protocol::max_stream_data + 1);
  for (std::size_t at = 0; at < bytes.size(); at += protocol::max_stream_data) {
    const std::size_t n = std::min<std::size_t>(protocol::max_stream_data, bytes.size() - at);
    const auto piece = bytes.subspan(at, n);
    frames.push_back(protocol::Frame{slot.channel, protocol::frame_kind::data,
                                     protocol::Bytes(piece.begin(), piece.end())});
  }
  auto sent = send_input_frames(slot.generation, std::move(frames));
  if (!sent && sent.error().message() != output_queue_full_text)
    transport_failed(slot.generation, sent.error().message());
  return sent;
}

Result<void> CoreClient::credit(std::uint32_t handle, std::uint64_t amount) {
  if (amount > 0xffff'ffffULL) return fail("credit exceeds protocol size");
  // The view credits what it read, in order: the bytes that came through
  // the service first (the rebuild and what was relayed up to the
  // marker), then those from the direct path.
  std::uint64_t relayed = amount;
  std::shared_ptr<DirectPath> path;
  {
    std::lock_guard lock(streams_mutex_);
    Streams& s = *streams_;
    auto found = s.handles.find(handle);
    if (found == s.handles.end()) return {};
    const std::uint32_t channel = found->second.channel;
    auto& owed = s.relayed_owed[channel];
    if (auto p = s.paths.find(channel); p != s.paths.end()) {
      path = p->second;
      relayed = std::min(owed, amount);
    }
    owed -= std::min(owed, relayed);
  }
  const auto payload_of = [](std::uint64_t n) {
    const auto grant = static_cast<std::uint32_t>(n);
    return protocol::Bytes{static_cast<std::uint8_t>(grant), static_cast<std::uint8_t>(grant >> 8),
                           static_cast<std::uint8_t>(grant >> 16),
                           static_cast<std::uint8_t>(grant >> 24)};
  };
  if (relayed > 0) {
    if (auto sent =
            write_stream(handle, protocol::frame_kind::credit, view_of(payload_of(relayed)));
        !sent)
      return sent;
  }
  if (!path || amount == relayed) return {};
  // A path that broke ends its stream on its own; its credit is moot.
  (void)path->send(protocol::frame_kind::credit, view_of(payload_of(amount - relayed)));
  return {};
}

Result<void> CoreClient::resize(std::uint32_t handle, std::uint16_t cols, std::uint16_t rows) {
  if (cols == 0 || rows == 0) return fail("terminal size must be nonzero");
  protocol::Bytes payload;
  put_u16(payload, cols);
  put_u16(payload, rows);
  return write_stream(handle, protocol::frame_kind::size, view_of(payload));
}

Result<void> CoreClient::focus(std::uint32_t handle, bool focused) {
  const protocol::Bytes payload{static_cast<std::uint8_t>(focused ? 1 : 0)};
  return write_stream(handle, protocol::frame_kind::focus, view_of(payload));
}

Result<void> CoreClient::facts(std::uint32_t handle, const protocol::ViewerFact& fact) {
  const std::string text = json::to_text(fact);
  if (text.size() > protocol::max_viewer_facts)
    return fail("terminal capability facts exceed budget");
  const protocol::Bytes payload(text.begin(), text.end());
  return write_stream(handle, protocol::frame_kind::facts, view_of(payload));
}

Result<void> CoreClient::detach(std::uint32_t handle) {
  if (auto sent = write_stream(handle, protocol::frame_kind::close, {}); !sent) return sent;
  std::lock_guard lock(streams_mutex_);
  auto found = streams_->handles.find(handle);
  if (found == streams_->handles.end()) return {};
  const std::uint32_t channel = found->second.channel;
  streams_->handles.erase(found);
  streams_->retire(channel);
  return {};
}

bool CoreClient::stream_is_direct(std::uint32_t handle) const {
  std::lock_guard lock(streams_mutex_);
  auto found = streams_->handles.find(handle);
  return found != streams_->handles.end() && streams_->paths.contains(found->second.channel);
}

bool CoreClient::stream_takes_input(std::uint32_t handle) const {
  std::shared_ptr<DirectPath> path;
  {
    std::lock_guard lock(streams_mutex_);
    const Streams& s = *streams_;
    auto found = s.handles.find(handle);
    if (found == s.handles.end()) return false;
    const std::uint32_t channel = found->second.channel;
    if (s.keys_direct.contains(channel) && !s.keys_via_service.contains(channel))
      if (auto p = s.paths.find(channel); p != s.paths.end()) path = p->second;
  }
  return !path || !path->broken();
}

bool CoreClient::take_stream_overflow(std::uint32_t handle) {
  std::lock_guard lock(streams_mutex_);
  return std::erase(streams_->overflowed, handle) > 0;
}

Result<json::Value> CoreClient::terminal_request(std::uint32_t handle, std::string_view method,
                                                 json::Value params) {
  // The method is judged before the handle, the params after it.
  auto checked = protocol::terminal_request_params(method, std::move(params), 0);
  if (!checked && checked.error() == protocol::unsupported_terminal_request_text)
    return fail(std::move(checked.error()));
  StreamSlot slot;
  {
    std::lock_guard lock(streams_mutex_);
    auto found = streams_->handles.find(handle);
    if (found == streams_->handles.end()) return fail("terminal is no longer attached");
    slot = found->second;
  }
  if (!checked) return fail(std::move(checked.error()));
  auto keyed = protocol::terminal_request_params(method, std::move(*checked), slot.channel);
  if (!keyed) return fail(std::move(keyed.error()));
  return request_for_generation(method, std::move(*keyed), slot.generation);
}

}  // namespace tarv::client
