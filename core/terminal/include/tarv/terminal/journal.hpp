#pragma once
// The recovery journal's events (output, sizes, display facts) in the
// order they were recorded, kept in little memory. A printing program
// fills a journal of several megabytes in seconds, and the holder and the
// service each keep one per terminal; terminal output compresses well, so
// the journal keeps its events in blocks of about 64 KiB compressed with
// LZ4 and only the block being filled as it came. The events read back are
// byte for byte those recorded.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/terminal/packed_bytes.hpp"

namespace tarv::terminal {

class Journal {
 public:
  // Raw bytes of events after which the block being filled is compressed.
  static constexpr std::size_t block_bytes = 64 * 1024;

  // Appends one event.
  void push(std::uint8_t kind, std::string_view payload);
  // Takes back the event pushed last; false when there is none to take (it
  // was never pushed, or was taken already). Only the last push can be
  // taken back.
  bool pop_last();
  // Whether the event pushed last is still there and is this one.
  bool last_is(std::uint8_t kind, std::string_view payload) const;

  std::size_t size() const { return events_; }
  bool empty() const { return events_ == 0; }
  // Forgets every event and gives their memory back.
  void clear();

  // Calls `visit` with each event in order until it returns false. False
  // when a visit said stop or a block could not be read back (a fault of
  // this process's memory, never of outside input).
  using Visit = std::function<bool(std::uint8_t kind, std::string_view payload)>;
  bool for_each(const Visit& visit) const;

  // The memory the events take as kept, compressed blocks and open block.
  std::size_t kept_bytes() const;

 private:
  void seal();
  static bool visit_raw(std::string_view raw, const Visit& visit);

  std::vector<PackedBytes> sealed_;
  // The open block's events, each as kind, 4-byte little-endian length and
  // payload.
  std::string open_;
  // Where the last pushed event starts in `open_`; npos once taken back or
  // sealed.
  std::size_t last_ = std::string::npos;
  std::size_t events_ = 0;
};

}  // namespace tarv::terminal
