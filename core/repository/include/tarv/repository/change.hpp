#pragma once
// The change broadcast: every committed mutation of session-visible state
// gets a new revision and is published as one `Change`, in revision order,
// to every receiver that exists at that moment. The channel holds the last
// 256 changes; a receiver that falls further behind learns how many it lost
// and continues with the oldest change still held.
//
// Threads: the repository sends under its own lock. A receiver is owned by
// one consumer; its receive calls must not run concurrently with each
// other, but any thread may own it. Nothing here depends on an async
// runtime: a consumer either polls `try_receive`, blocks in `receive_for`,
// or installs a notifier that wakes its own loop (for example by posting to
// an executor).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "tarv/protocol/session_update.hpp"

namespace tarv::repository {

// One committed mutation. `delta` is absent for changes that touch only the
// catalogues outside the session list (workspaces, launchers, integrations,
// worktrees): receivers then learn only the new revision.
struct Change {
  std::uint64_t revision = 0;
  std::optional<protocol::SessionDelta> delta;
  friend bool operator==(const Change&, const Change&) = default;
};

// The receiver fell behind: `missed` changes were dropped before the one it
// receives next.
struct Lagged {
  std::uint64_t missed = 0;
  friend bool operator==(const Lagged&, const Lagged&) = default;
};

using Received = std::variant<Change, Lagged>;

inline constexpr std::size_t change_capacity = 256;

namespace detail {
class ChangeChannel;
}

class ChangeReceiver {
 public:
  ChangeReceiver() = default;
  ChangeReceiver(ChangeReceiver&&) noexcept;
  ChangeReceiver& operator=(ChangeReceiver&&) noexcept;
  ChangeReceiver(const ChangeReceiver&) = delete;
  ChangeReceiver& operator=(const ChangeReceiver&) = delete;
  ~ChangeReceiver();

  // The next change (or the lag report that precedes it), without waiting.
  std::optional<Received> try_receive();
  // The same, waiting up to `timeout` for one to arrive.
  std::optional<Received> receive_for(std::chrono::milliseconds timeout);
  // Called on the sending thread after each change is queued for this
  // receiver (and once at installation when changes are already waiting).
  // It must return quickly and must not call into the repository.
  void set_notifier(std::function<void()> notify);

  [[nodiscard]] bool valid() const { return channel_ != nullptr; }

 private:
  friend class detail::ChangeChannel;
  ChangeReceiver(std::shared_ptr<detail::ChangeChannel> channel, std::uint64_t id);
  std::shared_ptr<detail::ChangeChannel> channel_;
  std::uint64_t id_ = 0;
};

}  // namespace tarv::repository
