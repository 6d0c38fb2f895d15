#pragma once
// "session.watch": after the snapshot that answers it, the client gets the
// store's changes as "session.changed" notifications. A burst of changes
// that arrived together is merged into one delta; a lost change, a gap or
// a change outside the session list makes it a full snapshot instead. A
// paired phone gets only the revision.

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "tarv/protocol/session_update.hpp"
#include "tarv/repository/change.hpp"
#include "worker/signal.hpp"

namespace tarv::server {

class Core;
class Out;

struct FullSnapshotNeeded {};
struct NothingToSend {};
using Coalesced = std::variant<FullSnapshotNeeded, NothingToSend, protocol::SessionDelta>;

// Merges the changes taken in one round after `last_revision`.
Coalesced coalesce_session_changes(std::uint64_t last_revision, bool lagged,
                                   std::vector<repository::Change> pending);

// One connection's session-watch task, on the worker.
class SessionWatch : public std::enable_shared_from_this<SessionWatch> {
 public:
  SessionWatch(std::shared_ptr<Core> core, std::shared_ptr<Out> out,
               repository::ChangeReceiver receiver, std::uint64_t revision, bool phone);
  ~SessionWatch();
  SessionWatch(const SessionWatch&) = delete;
  SessionWatch& operator=(const SessionWatch&) = delete;
  // Starts the task; the receiver wakes it from the store's threads.
  void start();
  // Ends the task at its next wake-up.
  void abort();

 private:
  boost::asio::awaitable<void> run();
  bool send(protocol::SessionUpdate update);
  bool send_revision(std::uint64_t revision);

  std::shared_ptr<Core> core_;
  std::shared_ptr<Out> out_;
  repository::ChangeReceiver receiver_;
  std::uint64_t last_revision_;
  bool phone_;
  // A phone is told of a change of the desktop theme too (its sidebar's
  // colours come with the session list it then reads): the theme version
  // it was last sent, and the core's watch that wakes it.
  std::uint64_t seen_theme_ = 0;
  std::uint64_t theme_watch_ = 0;
  Signal wake_;
  bool aborted_ = false;
};

}  // namespace tarv::server
