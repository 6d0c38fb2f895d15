// The launch's relay and the one reader of its holder connection: output
// is applied to the service's terminal in sequence, the terminal's
// automatic replies go back to the holder, and when the stream ends the
// program's end is recorded with what the holder said of it.

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "parts.hpp"
#include "tarv/json/json.hpp"
#include "tarv/protocol/frame_decoder.hpp"
#include "tarv/protocol/frame_io.hpp"
#include "tarv/protocol/key_probe.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::runtime {

namespace {

std::uint64_t sequence_of(const protocol::Bytes& payload) {
  std::uint64_t s = 0;
  for (int i = 7; i >= 0; --i) s = (s << 8) | payload[static_cast<std::size_t>(i)];
  return s;
}

struct EndNotice {
  bool arrived = false;
  std::optional<std::int32_t> exit_code;
};

// Writes the terminal's automatic replies back to the holder, numbered by
// the event they answer; false ends the reader.
bool answer(Live& live, std::uint64_t sequence, const Result<terminal::Bytes>& replies) {
  if (!replies) {
    std::fprintf(stderr, "holder relay for %s: %s\n", live.launch_id.c_str(),
                 replies.error().message.c_str());
    return false;
  }
  if (replies->empty()) return true;
  return live.holder_reply(sequenced(sequence, *replies)).has_value();
}

// Applies one output frame; false ends the reader.
bool output(Live& live, const protocol::Frame& frame) {
  if (frame.payload.size() < 8) return false;
  protocol::key_probe::stamp("service.from_holder");
  const std::uint64_t sequence = sequence_of(frame.payload);
  return answer(live, sequence,
                live.output(sequence, std::span<const std::uint8_t>(frame.payload).subspan(8)));
}

// A control message on channel 0; false ends the reader.
bool control(Live& live, const protocol::Frame& frame) {
  auto v = json::parse(
      std::string_view(reinterpret_cast<const char*>(frame.payload.data()), frame.payload.size()));
  if (!v || !v->is_object()) return false;
  const auto* kind = v->find("kind");
  if (kind && kind->is_string() && kind->as_string() == "input_rejected") {
    live.input_rejected();
    return true;
  }
  if (kind && kind->is_string() && kind->as_string() == "direct_waiting") {
    const auto* viewer = v->find("viewer");
    if (!viewer || viewer->kind() != json::Kind::U64) return false;
    live.direct_waiting(viewer->as_u64());
    return true;
  }
  const auto* seq = v->find("sequence");
  if (!seq || seq->kind() != json::Kind::U64 || !kind || !kind->is_string()) return false;
  const std::uint64_t sequence = seq->as_u64();
  if (kind->as_string() == "direct") {
    const auto* viewer = v->find("viewer");
    if (!viewer || viewer->kind() != json::Kind::U64) return false;
    return live.direct_started(viewer->as_u64(), sequence);
  }
  if (kind->as_string() == "resize") {
    const auto* cols = v->find("cols");
    const auto* rows = v->find("rows");
    if (!cols || !rows || cols->kind() != json::Kind::U64 || rows->kind() != json::Kind::U64 ||
        cols->as_u64() >= 65536 || rows->as_u64() >= 65536)
      return false;
    return answer(live, sequence,
                  live.resized(sequence, static_cast<std::uint16_t>(cols->as_u64()),
                               static_cast<std::uint16_t>(rows->as_u64())));
  }
  if (kind->as_string() == "facts") {
    const auto* facts = v->find("facts");
    if (!facts) return false;
    auto read = json::from_value<protocol::DisplayFacts>(*facts);
    if (!read || !read->validate()) return false;
    return answer(live, sequence, live.display_changed(sequence, *read));
  }
  return false;
}

EndNotice read_end(const protocol::Frame& f) {
  EndNotice notice;
  notice.arrived = true;
  auto v = json::parse(
      std::string_view(reinterpret_cast<const char*>(f.payload.data()), f.payload.size()));
  if (v && v->is_object()) {
    if (const auto* code = v->find("exit_code")) {
      if (code->kind() == json::Kind::U64 && code->as_u64() <= INT32_MAX)
        notice.exit_code = static_cast<std::int32_t>(code->as_u64());
      else if (code->kind() == json::Kind::I64 && code->as_i64() >= INT32_MIN)
        notice.exit_code = static_cast<std::int32_t>(code->as_i64());
    }
  }
  return notice;
}

// One holder link on the reactor: reads what the socket holds without
// waiting, cuts frames out of large reads (one read often brings several
// frames, where reading each frame exactly would cost two reads apiece)
// and applies them in order; when the stream ends, records what was
// learned of the program's end and ends the relay.
class HolderLink final : public ReactorLink {
 public:
  HolderLink(std::shared_ptr<repository::Repository> store, std::shared_ptr<Live> live,
             platform::UniqueFd reader, std::function<void(bool)> ended)
      : store_(std::move(store)),
        live_(std::move(live)),
        reader_(std::move(reader)),
        ended_(std::move(ended)) {}

  int fd() const override { return reader_.get(); }
  bool held() const override { return live_->reading_is_held(); }
  void quiet() override {
    std::lock_guard lock(live_->mutex);
    live_->terminal.give_back_spare_pages();
  }

  bool readable() override {
    // The buffer lives only while the link reads (uninitialised: a read
    // fills what is used): a buffer kept by every link would cost each
    // session, watched or not, its 64 kB in the service for good, where
    // the allocator hands the same memory from one link's read to the next.
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[read_size]);
    // A few reads per turn, so one busy program cannot starve the other
    // links; the socket stays readable and the next turn goes on.
    for (int reads = 0; reads < 4; ++reads) {
      // A link held for a slow viewer is read once when the reactor calls
      // (its peer hung up, or a hold's slice ended), and no more.
      if (reads > 0 && live_->reading_is_held()) return true;
      // The descriptor shares its file status with the relay's blocking
      // writer, so only this call is made non-blocking.
      const ssize_t n = ::recv(reader_.get(), buffer.get(), read_size, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (n <= 0) return false;
      std::size_t at = 0;
      const auto size = static_cast<std::size_t>(n);
      while (at < size) {
        auto used = decoder_.feed(protocol::ByteView(buffer.get() + at, size - at));
        if (!used) return false;
        at += *used;
        if (!decoder_.complete()) break;
        if (!apply(decoder_.take())) return false;
      }
      // A short read took all there was: the next wake-up tells of more,
      // without a read that finds nothing.
      if (size < read_size) return true;
    }
    return true;
  }

  void finish() override {
    {
      std::lock_guard lock(live_->writer_mutex);
      live_->writer.reset();
    }
    reader_.reset();
    // The runtime closed this link to attach again for the holder's
    // snapshot: the launch runs on, the relay stays.
    if (live_->relinking.load(std::memory_order_acquire)) return;
    {
      // From here the model holds the final screen; the store's record
      // below may take a while, and viewers leave meanwhile.
      std::lock_guard lock(live_->mutex);
      live_->holder_gone = true;
    }
    domain::LaunchPhase phase = domain::LaunchPhase::Unknown;
    if (notice_.exit_code) {
      phase = live_->stop_requested.load(std::memory_order_acquire) ? domain::LaunchPhase::Stopped
                                                                    : domain::LaunchPhase::Exited;
    }
    // One locked store operation: the record is read and merged under the
    // store's lock, so a concurrent agent event is never written over.
    (void)store_->record_launch_end(live_->launch_id, phase, notice_.exit_code);
    if (!notice_.arrived)
      std::fprintf(stderr, "holder relay for %s ended without an exit; recovery reattaches it\n",
                   live_->launch_id.c_str());
    live_->end(notice_.exit_code, !notice_.arrived);
    // The relay has ended: its launch is settled or needs recovery.
    if (ended_) ended_(!notice_.arrived);
  }

 private:
  // One frame; false ends the stream.
  bool apply(const protocol::Frame& f) {
    Live& live = *live_;
    if (f.channel == 1 && f.kind == protocol::frame_kind::data) return output(live, f);
    if (f.channel == 1 && f.kind == protocol::frame_kind::close) {
      notice_ = read_end(f);
      return false;
    }
    if (f.channel == 0 && f.kind == protocol::frame_kind::data) return control(live, f);
    return false;
  }

  std::shared_ptr<repository::Repository> store_;
  std::shared_ptr<Live> live_;
  platform::UniqueFd reader_;
  std::function<void(bool)> ended_;
  static constexpr std::size_t read_size = 64 * 1024;
  protocol::FrameDecoder decoder_;
  EndNotice notice_;
};

}  // namespace

Result<void> Live::holder_write(std::uint32_t channel, std::uint8_t kind,
                                std::string_view payload) {
  std::unique_lock lock(writer_mutex, std::defer_lock);
  if (!lock.try_lock_for(holder_send_limit)) return fail("holder_write_timeout");
  return send_locked(channel, kind, payload, std::nullopt);
}

Result<void> Live::holder_write_until(std::uint32_t channel, std::uint8_t kind,
                                      std::string_view payload,
                                      std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(writer_mutex, std::defer_lock);
  if (!lock.try_lock_until(deadline)) return fail("holder_write_timeout");
  return send_locked(channel, kind, payload, deadline);
}

Result<void> Live::send_locked(std::uint32_t channel, std::uint8_t kind, std::string_view payload,
                               std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (!writer) return fail("launch has no live holder connection");
  // A nearer deadline shortens the send time-out for this frame only.
  bool shortened = false;
  if (deadline) {
    const auto left = *deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return fail("holder_write_timeout");
    shortened = left < holder_send_limit;
    if (shortened) set_socket_timeout(writer.get(), SO_SNDTIMEO, left);
  }
  const protocol::Frame frame{channel, kind, protocol::Bytes(payload.begin(), payload.end())};
  auto w = protocol::write_frame(writer.get(), frame);
  if (w && kind == protocol::frame_kind::data) protocol::key_probe::stamp("service.to_holder");
  if (shortened && w) set_socket_timeout(writer.get(), SO_SNDTIMEO, holder_send_limit);
  if (!w) {
    // The socket's send time-out is 2 s: a stalled holder costs the link.
    const bool timed_out = w.error() == std::errc::resource_unavailable_try_again ||
                           w.error() == std::errc::operation_would_block;
    writer.reset();
    return fail(timed_out ? "holder_write_timeout" : w.error().message());
  }
  return {};
}

std::optional<Result<void>> Live::send_now_locked(std::uint8_t kind, std::string_view payload) {
  if (!writer) return fail("launch has no live holder connection");
  auto encoded = protocol::encode(
      1, kind,
      protocol::ByteView(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
  if (!encoded) return fail(encoded.error().message());
  const auto* data = encoded->data();
  std::size_t left = encoded->size();
  int flags = MSG_DONTWAIT | MSG_NOSIGNAL;
  while (left > 0) {
    const ssize_t n = ::send(writer.get(), data, left, flags);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && left == encoded->size())
      return std::nullopt;  // nothing written: the caller waits elsewhere
    if (n <= 0) {
      // The socket's send time-out is 2 s: a stalled holder costs the link.
      const bool timed_out = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
      const std::string why = n < 0 ? std::strerror(errno) : "write zero";
      writer.reset();
      return fail(timed_out ? "holder_write_timeout" : why);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
    if (left == 0 && kind == protocol::frame_kind::data)
      protocol::key_probe::stamp("service.to_holder");
    // A frame begun is finished, within the socket's send time-out: the
    // holder reads its socket all the time, so this is at most a moment.
    flags = MSG_NOSIGNAL;
  }
  return Result<void>{};
}

Result<void> Live::holder_reply(std::string_view payload) {
  {
    // The reactor serves every link: a reply waits only when it must.
    std::unique_lock lock(writer_mutex, std::try_to_lock);
    if (lock.owns_lock())
      if (auto sent = send_now_locked(protocol::frame_kind::reply, payload)) return *sent;
  }
  return holder_write(1, protocol::frame_kind::reply, payload);
}

bool Live::wait_ended(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex);
  return ended_changed.wait_until(lock, deadline, [&] { return ended; });
}

std::shared_ptr<ReactorLink> holder_link(std::shared_ptr<repository::Repository> store,
                                         std::shared_ptr<Live> live, platform::UniqueFd reader,
                                         std::function<void(bool)> ended) {
  return std::make_shared<HolderLink>(std::move(store), std::move(live), std::move(reader),
                                      std::move(ended));
}

}  // namespace tarv::runtime

namespace tarv::runtime {

std::string sequenced(std::uint64_t sequence, std::string_view bytes) {
  std::string out(8, '\0');
  for (int i = 0; i < 8; ++i)
    out[static_cast<std::size_t>(i)] = static_cast<char>((sequence >> (8 * i)) & 0xFF);
  out.append(bytes);
  return out;
}

}  // namespace tarv::runtime
