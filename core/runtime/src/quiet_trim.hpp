#pragma once
// When the service hands the heap its terminal models freed back to the
// system: once the holders' output has gone quiet after a burst, and
// while output flows on, once a `flowing` spell. A model of a printing
// program makes and lets go of its history's pages all along, and the
// allocator keeps what was freed below the top of its heap (many
// megabytes per printing session, which a wall of them adds up before
// any quiet comes). It comes only after a burst: an idle service has
// nothing to wake for.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

namespace tarv::runtime {

class QuietTrim {
 public:
  using Clock = std::chrono::steady_clock;
  // Reads that make a burst worth a trim: typing and prompts take many
  // minutes for this many, a printing program a moment.
  static constexpr std::uint64_t burst_reads = 256;
  static constexpr std::chrono::milliseconds quiet{2000};
  static constexpr std::chrono::milliseconds flowing{3000};

  // Holder output was read at `now`.
  void read(Clock::time_point now) {
    if (reads_++ == 0) first_read_ = now;
    last_read_ = now;
  }
  // When a trim falls due: none until a burst has been read since the
  // last; then at quiet, or a `flowing` spell after the burst began. A
  // trim taken while the output still flowed owes one more at quiet for
  // whatever was read after it, however little: the end of a flow frees
  // the most (the viewers' queues drain, the models' last pages go).
  std::optional<Clock::time_point> due() const {
    if (reads_ >= burst_reads) return std::min(last_read_ + quiet, first_read_ + flowing);
    if (owed_ && reads_ > 0) return last_read_ + quiet;
    return std::nullopt;
  }
  // Whether to trim at `now`; yes starts the count of the next burst.
  bool take(Clock::time_point now) {
    const auto at = due();
    if (!at || now < *at) return false;
    owed_ = now < last_read_ + quiet;
    reads_ = 0;
    return true;
  }

 private:
  bool owed_ = false;
  std::uint64_t reads_ = 0;
  Clock::time_point first_read_{};
  Clock::time_point last_read_{};
};

}  // namespace tarv::runtime
