#pragma once
// Bytes on their way to the program: user input (at most 1 MiB queued) and
// automatic replies (at most 1 MiB + 64 KiB in all). Once the queue knows
// the PTY (non-blocking), bytes that find nothing waiting before them go
// straight into it, so a keystroke is in the program's terminal before the
// holder looks at anything else; what the PTY cannot take at once waits
// here, in order, until the holder's loop sees the PTY writable again.

#include <cstdint>
#include <deque>
#include <string>

#include "tarv/holder/error.hpp"

namespace tarv::holder {

inline constexpr std::uint64_t max_user_input = 1'048'576;
inline constexpr std::uint64_t max_queued_input = 1'114'112;

class InputQueue {
 public:
  // Automatic replies: "holder_input_budget_exceeded" above 1114112 queued bytes.
  Status automatic(std::string bytes);
  // User input admission: false when refused (the caller sends the notice
  // once); a refused chunk makes later chunks drop silently until the
  // queue has drained.
  enum class Admission { accepted, dropped, refused };
  Admission user(std::string bytes);

  // Lets the queue write into `master` (opened non-blocking).
  void write_directly(int master) { master_ = master; }
  // Writes what the PTY takes now, oldest first. A write error other than a
  // full PTY ends the program's input for good: what waits and what comes
  // later is dropped.
  void flush();
  // Bytes wait for the PTY to become writable.
  bool waiting() const { return !chunks_.empty() && master_ >= 0 && !broken_; }
  // The oldest waiting chunk, taken out (for a reader of the queue without
  // a PTY); empty when nothing waits.
  std::string take();

  std::uint64_t queued() const { return queued_; }

 private:
  void send(std::string bytes);

  std::deque<std::string> chunks_;
  std::size_t written_ = 0;  // of the front chunk
  int master_ = -1;
  bool broken_ = false;
  std::uint64_t queued_ = 0;
  bool rejecting_ = false;
};

}  // namespace tarv::holder
