#pragma once
// The outgoing side of one connection: replies and close frames in the
// control queue (bounded by 16 MiB of payload), terminal output in the
// stream queue (bounded by 128 frames), and the closed flag that ends the
// connection. Every task of the connection queues here, and so do the live
// relays of its viewers from their holder readers' threads: the queues are
// locked, and a wake-up from another thread is posted to the worker. Only
// the writer task takes frames off.
//
// Small terminal output that finds both queues empty and the writer idle is
// sent on the connection's socket at once by whoever offers it (a holder
// reader's thread, usually), when the socket takes it without waiting: the
// echo of a keystroke needs no wake-up of the worker.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tarv/protocol/frame.hpp"
#include "tarv/server/error.hpp"
#include "tarv/server/live_relay.hpp"
#include "worker/signal.hpp"

namespace tarv::server {

class Out final : public ViewerOut, public std::enable_shared_from_this<Out> {
 public:
  static constexpr std::size_t control_budget = 16'777'216;
  static constexpr std::size_t stream_capacity = 128;
  // The largest output sent at once: an echo, a prompt, a status line. A
  // larger piece means a streaming program, whose reader gets back to the
  // holder sooner when the writer sends it (in batches) meanwhile.
  static constexpr std::size_t direct_limit = 1024;

  // Made on the worker, whose executor is `ex`.
  explicit Out(const boost::asio::any_io_executor& ex);

  // Queues a control frame within the budget; over it the connection is
  // closed (one line on standard error, the first time) and the frame is
  // refused with "connection_control_limit".
  Result<void> control(protocol::Frame frame) override;
  Slot offer_stream(protocol::Frame& frame) override;
  // A stream frame with a descriptor riding along (a viewer's direct
  // socket): queued for the writer, which sends it with the bytes that
  // lead to the frame.
  Slot offer_descriptor(protocol::Frame& frame,
                        std::shared_ptr<platform::UniqueFd> descriptor) override;
  // Terminal output; false when the stream queue is full or closed.
  bool stream(protocol::Frame frame) { return offer_stream(frame) == Slot::sent; }

  bool closed() const override { return closed_.load(std::memory_order_acquire); }
  void set_closed();
  // The connection's socket, for output sent at once; until the
  // connection closes.
  void write_directly(int fd);

  // ---- the writer's side (on the worker) ----
  // Moves the waiting control frames (or, when there are none, stream
  // frames) into `frames`, up to about `byte_limit` payload bytes; false
  // when nothing waits.
  // Bytes of a frame sent at once in part come first, in `unsent`. The
  // writer is busy until `written`.
  // A batch that leads to a frame carrying a descriptor ends with that
  // frame, and `descriptor` is set: it goes with the batch's first bytes.
  bool take(std::vector<protocol::Frame>& frames, std::vector<std::uint8_t>& unsent,
            std::size_t byte_limit);
  bool take(std::vector<protocol::Frame>& frames, std::vector<std::uint8_t>& unsent,
            std::size_t byte_limit, std::shared_ptr<platform::UniqueFd>& descriptor);
  void written();

  std::mutex mutex;  // guards the queues and the count
  std::deque<protocol::Frame> control_queue;
  std::deque<protocol::Frame> stream_queue;
  std::size_t control_bytes = 0;
  Signal writer_wake;
  // Called on the worker when the closed flag is set, and when the writer
  // frees space.
  std::function<void()> on_closed;
  std::function<void()> on_space_freed;

 private:
  bool on_worker() const { return std::this_thread::get_id() == worker_; }
  // Runs `f` on the worker: at once when called there, else posted.
  void on_worker_do(std::function<void()> f);
  void wake_writer();

  boost::asio::any_io_executor ex_;
  std::thread::id worker_;
  std::atomic<bool> closed_{false};
  std::atomic<bool> wake_posted_{false};
  // Under `mutex`: the socket for output sent at once, whether the writer
  // holds frames it has not written yet, and the rest of a frame sent in part.
  int direct_fd_ = -1;
  bool writer_busy_ = false;
  std::vector<std::uint8_t> unsent_;
  // Descriptors of queued stream frames, by the frame's number in the
  // order the stream queue was filled.
  struct Passed {
    std::uint64_t frame = 0;
    std::shared_ptr<platform::UniqueFd> descriptor;
  };
  std::deque<Passed> passed_;
  std::uint64_t stream_pushed_ = 0;
  std::uint64_t stream_taken_ = 0;

  // With `mutex` held: sends `frame` now if it can go without waiting.
  bool send_now_locked(const protocol::Frame& frame);
};

}  // namespace tarv::server
