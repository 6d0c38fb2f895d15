#pragma once
// Bytes on their way to the program: user input (at most 1 MiB queued) and
// automatic replies (at most 1 MiB + 64 KiB in all). Once the queue knows
// the PTY (non-blocking), bytes that find nothing waiting before them go
// straight to it from the thread that brings them, so a keystroke costs no
// wake-up of another thread; what the PTY cannot take at once is drained
// by the PTY writer thread, in order.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tarv/holder/error.hpp"

namespace tarv::holder {

inline constexpr std::uint64_t max_user_input = 1'048'576;
inline constexpr std::uint64_t max_queued_input = 1'114'112;

class InputQueue {
 public:
  InputQueue();

  // Automatic replies: "holder_input_budget_exceeded" above 1114112 queued bytes.
  Status automatic(std::string bytes);
  // User input admission: false when refused (the caller sends the notice
  // once); a refused chunk makes later chunks drop silently until the
  // queue has drained.
  enum class Admission { accepted, dropped, refused };
  Admission user(std::string bytes);

  // Lets senders write to `master` (opened non-blocking) themselves while
  // nothing waits for the writer thread.
  void write_directly(int master);
  // The writer thread's side: the next chunk, or none when the queue
  // closed. The chunk is the writer's until `written`.
  std::optional<std::string> next();
  // Counts a chunk as handed to the program (written or not).
  void written(std::size_t n);
  // The writer thread ended: later sends are dropped.
  void writer_ended();
  void close();

  std::uint64_t queued() const { return queued_.load(); }

 private:
  void send(std::string bytes);

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> chunks_;
  bool closed_ = false;
  bool writer_alive_ = true;
  bool writing_ = false;  // the writer thread holds a chunk
  int master_ = -1;
  std::atomic<std::uint64_t> queued_{0};
  std::atomic<bool> rejecting_{false};
};

// Drains the queue into the PTY master until it closes or a write fails.
void pty_writer(std::shared_ptr<InputQueue> queue, int master);

}  // namespace tarv::holder
