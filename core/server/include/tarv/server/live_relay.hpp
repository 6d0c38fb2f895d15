#pragma once
// A launch's live relay as the connections see it: viewers attach to it,
// grant it credit, send it their input, size, focus and facts, and detach.
// The relay itself (the launch's terminal, the holder link) belongs to the
// session runtime; the connection only holds it by this interface.
//
// Every member may be called from any thread. The ones that write to the
// holder may wait for it (at most 2 s for the lock, 2 s for the write) and
// are therefore never called on the worker.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tarv/json/value.hpp"
#include "tarv/platform/unique_fd.hpp"
#include "tarv/protocol/facts.hpp"
#include "tarv/protocol/frame.hpp"
#include "tarv/protocol/terminal_attach.hpp"
#include "tarv/server/error.hpp"

namespace tarv::server {

// The outgoing side of one connection as a relay sees it.
class ViewerOut {
 public:
  enum class Slot { sent, full, closed };

  virtual ~ViewerOut() = default;
  // Takes a terminal stream frame (moved from `frame` only when sent) when
  // the bounded stream queue has room.
  virtual Slot offer_stream(protocol::Frame& frame) = 0;
  // The same, with `descriptor` sent along with the frame's bytes: a
  // viewer's direct socket. An output that cannot carry one refuses it.
  virtual Slot offer_descriptor(protocol::Frame& frame,
                                std::shared_ptr<platform::UniqueFd> descriptor) {
    (void)frame;
    (void)descriptor;
    return Slot::closed;
  }
  // A control frame (replies, close frames) within the control budget;
  // "connection_control_limit" closes the connection.
  virtual Result<void> control(protocol::Frame frame) = 0;
  virtual bool closed() const = 0;

  // One compact JSON-RPC message on channel 0.
  Result<void> json(std::string text);
  // A close frame {"reason": ...} on `channel`; a refusal is dropped.
  void close_channel(std::uint32_t channel, std::string_view reason);
};

class LiveRelay {
 public:
  // The byte budget a connection gives every viewer, and the largest
  // number of viewers of one launch.
  static constexpr std::uint64_t viewer_budget = 8'388'608;
  static constexpr std::size_t max_viewers = 16;

  virtual ~LiveRelay() = default;

  virtual const std::string& launch() const = 0;

  // Attaches a viewer: answers the request `request_id` through `out` with
  // the attach result and queues the screen's rebuild; the error otherwise
  // ("launch_exited", "viewer_limit", ...), answered by the caller.
  virtual Result<void> attach(const std::string& key, std::uint32_t channel,
                              const protocol::AttachParams& params, std::shared_ptr<ViewerOut> out,
                              const json::Value& request_id, std::uint64_t budget, bool remote) = 0;
  // A credit frame of the viewer; "invalid_credit" removes the viewer.
  virtual Result<void> credit(const std::string& key, std::uint32_t credit) = 0;
  virtual void detach(const std::string& key) = 0;
  // Sends what the viewer's queue may send now; false when the viewer is
  // no longer attached.
  virtual bool flush(const std::string& key) = 0;
  virtual bool has_viewer(const std::string& key) const = 0;

  // ---- a viewer lane's operations, each refused by the relay's rules ----
  virtual Result<void> input(const std::string& key, std::string_view bytes) = 0;
  // The same input when it can be written without waiting (the relay free,
  // room at the holder's socket), so it may run on the worker; none when
  // it would wait, and `input` is to be used instead.
  virtual std::optional<Result<void>> input_now(const std::string& key, std::string_view bytes) {
    (void)key;
    (void)bytes;
    return std::nullopt;
  }
  virtual Result<void> resize(const std::string& key, const protocol::Bytes& payload) = 0;
  virtual Result<void> focus(const std::string& key, bool focused) = 0;
  // Display facts of a viewer; the facts when the viewer may set the
  // display and they carry a scale (the desktop's theme follows them).
  virtual Result<std::optional<protocol::DisplayFacts>> display(const std::string& key,
                                                                std::string_view payload) = 0;
  // Refusal of a viewer that may not act ("stale_viewer", "observe_only",
  // "inactive_viewer", "terminal_rebuilding", "launch_exited").
  virtual Result<void> viewer_allowed(const std::string& key, bool needs_input) = 0;
  // The fence of a viewer on a direct path: its keystrokes sent through
  // the service before this have been written to the holder, which now
  // lets those it sent straight to it follow.
  virtual Result<void> direct_input(const std::string& key) {
    (void)key;
    return fail("invalid_channel_frame");
  }
  // Whether a holder write half is present (the lane's close reason).
  virtual bool holder_connected() = 0;

  // ---- hand-offs of text into the terminal ----
  // Held by one hand-off at a time, from its preparation to its end.
  std::mutex handoff_mutex;
  // A stop of the launch has been asked for.
  virtual bool stop_pending() const { return false; }
  // The bracketed paste of `text` for the terminal as it is now
  // ("handoff_bracketed_paste_unavailable" while the program has not
  // enabled bracketed paste).
  virtual Result<std::string> paste_bytes(std::string_view text) {
    (void)text;
    return fail("handoff_bracketed_paste_unavailable");
  }
  // Bytes for the program's input, written to the holder.
  virtual Result<void> write_program_input(std::string_view bytes) {
    (void)bytes;
    return fail("launch has no live holder connection");
  }
  // A hand-off's paste, written in chunks of at most `chunk` bytes until
  // `deadline`, each while viewer `key` may still type; no viewer's
  // keystroke reaches the program between its chunks.
  // "handoff_delivery_timeout" when the deadline comes first.
  virtual Result<void> write_paste(const std::string& key, std::string_view bytes,
                                   std::size_t chunk,
                                   std::chrono::steady_clock::time_point deadline) {
    while (!bytes.empty()) {
      if (std::chrono::steady_clock::now() >= deadline) return fail("handoff_delivery_timeout");
      if (auto a = viewer_allowed(key, true); !a) return a;
      const auto piece = bytes.substr(0, chunk);
      if (auto w = write_program_input(piece); !w) {
        if (w.error().message == "holder_write_timeout") return fail("handoff_delivery_timeout");
        return w;
      }
      bytes.remove_prefix(piece.size());
    }
    return {};
  }
};

}  // namespace tarv::server
