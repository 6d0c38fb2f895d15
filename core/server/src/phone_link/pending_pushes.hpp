#pragma once
// Pushes sent to the relay whose results have not come back yet. The table
// belongs to the relay link as a whole, not to one host link: the relay may
// report a result on the next host link after a reconnect, so an entry waits
// until its result arrives, it grows too old, or room is needed. Every entry
// that leaves without a result answers its waiting sender with a reason of
// its own, never a silent drop that reads as "the relay closed".

#include <chrono>
#include <cstddef>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "tarv/phone/relay_push.hpp"

namespace tarv::server {

class PendingPushes {
 public:
  using Clock = std::chrono::steady_clock;
  using Reply = std::shared_ptr<std::promise<phone::PushReply>>;

  static constexpr std::size_t limit = 128;
  // Longer than any sender waits (a test push waits 12 s), so a result that
  // comes late still reaches the phone's record.
  static constexpr std::chrono::seconds patience{120};

  struct Entry {
    std::string device;
    Reply reply;
    Clock::time_point sent;
  };

  PendingPushes() = default;
  PendingPushes(const PendingPushes&) = delete;
  PendingPushes& operator=(const PendingPushes&) = delete;
  // Whatever still waits when the link goes away is told the relay closed.
  ~PendingPushes();

  // Enters a sent push. A full table first answers its oldest entry
  // ("error", "relay_push_overflow"); an entry with the same id is answered
  // ("error", "relay_push_replaced").
  void add(const std::string& id, std::string device, Reply reply, Clock::time_point now);
  // Removes and gives the entry for `id`; nothing for an id not waiting.
  std::optional<Entry> take(const std::string& id);
  // Answers ("error", "relay_push_timeout") and removes the entries sent
  // before `now - patience`.
  void expire(Clock::time_point now);
  std::size_t size() const { return by_id_.size(); }

  // Sends (status, reason) on a reply channel; a sender that stopped
  // waiting is ignored.
  static void answer(const Reply& reply, std::string status, std::optional<std::string> reason);

 private:
  struct Waiting {
    std::string id;
    Entry entry;
  };
  void drop(std::list<Waiting>::iterator at, const char* reason);

  std::list<Waiting> order_;  // oldest first
  std::map<std::string, std::list<Waiting>::iterator> by_id_;
};

}  // namespace tarv::server
