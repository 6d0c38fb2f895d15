#pragma once
// When the service hands the heap its terminal models freed back to the
// system: once the holders' output has gone quiet after a burst. A model
// of a printing program makes and lets go of its history's pages all
// along, and the allocator keeps what was freed below the top of its heap
// (many megabytes per printing session). The trim waits for quiet, so a
// stream never pays for it, and it comes once per burst: an idle service
// has nothing to wake for.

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

  // Holder output was read at `now`.
  void read(Clock::time_point now) {
    ++reads_;
    last_read_ = now;
  }
  // When a trim falls due: none until a burst has been read since the last.
  std::optional<Clock::time_point> due() const {
    if (reads_ < burst_reads) return std::nullopt;
    return last_read_ + quiet;
  }
  // Whether to trim at `now`; yes starts the count of the next burst.
  bool take(Clock::time_point now) {
    const auto at = due();
    if (!at || now < *at) return false;
    reads_ = 0;
    return true;
  }

 private:
  std::uint64_t reads_ = 0;
  Clock::time_point last_read_{};
};

}  // namespace tarv::runtime
