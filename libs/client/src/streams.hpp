#pragma once
// The client's stream tables for one connection: attached streams by handle
// and by channel, frames held for channels whose attach reply is still on
// its way, channels that ended, and overflow marks waiting to be asked for.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "direct_path.hpp"
#include "tarv/client/channel.hpp"
#include "tarv/client/terminal_stream.hpp"

namespace tarv::client {

inline constexpr std::size_t max_attached_streams = 64;
inline constexpr std::size_t max_remembered_channels = 128;
inline constexpr std::size_t max_overflow_marks = 128;
inline constexpr std::size_t max_unclaimed_bytes = 327'680;
inline constexpr std::size_t max_unclaimed_output_bytes = 262'144;
inline constexpr std::size_t max_unclaimed_channels = 16;
inline constexpr std::size_t max_unclaimed_events = 64;

struct HeldEvent {
  StreamEvent event;
  std::size_t length = 0;
};

struct StreamSlot {
  std::uint64_t generation = 0;
  std::uint32_t channel = 0;
};

class Streams {
 public:
  Streams() = default;
  // The paths end with their tables (a teardown, the client's end): a
  // path's drain may be waiting for a holder that reads no more.
  ~Streams();
  Streams(const Streams&) = delete;
  Streams& operator=(const Streams&) = delete;

  std::deque<std::uint32_t> retired;
  std::deque<std::uint32_t> overflowed;
  std::unordered_map<std::uint32_t, StreamSlot> handles;
  std::unordered_map<std::uint32_t, Sender<StreamEvent>> active;
  std::unordered_map<std::uint32_t, std::deque<HeldEvent>> unclaimed;
  std::size_t unclaimed_bytes = 0;
  std::size_t unclaimed_output_bytes = 0;
  // Streams on a direct path: the path, and whether keys take it (they
  // go through the service again for good once a phone owns the size, so
  // typing at the desktop takes the size back as it always did).
  std::unordered_map<std::uint32_t, std::shared_ptr<DirectPath>> paths;
  // Paths whose marker came before their stream's attach was answered.
  std::unordered_map<std::uint32_t, std::shared_ptr<DirectPath>> waiting_paths;
  std::unordered_set<std::uint32_t> keys_direct;
  std::unordered_set<std::uint32_t> keys_via_service;
  // Output bytes that came through the service and have no credit back
  // yet: a view's credit goes there first, the rest to the direct path.
  std::unordered_map<std::uint32_t, std::uint64_t> relayed_owed;

  bool is_retired(std::uint32_t channel) const;
  // Forgets a channel: its queue closes, its handles and held frames go.
  void retire(std::uint32_t channel);
  // The handle registered for a channel, 0 when none.
  std::uint32_t handle_of(std::uint32_t channel) const;
  void mark_overflow(std::uint32_t handle);
  // Takes a channel's held frames out, lowering the totals.
  std::deque<HeldEvent> claim(std::uint32_t channel);
};

}  // namespace tarv::client
