#pragma once
// The shared state behind the change broadcast: a ring of the last 256
// changes, numbered by a sequence, and each receiver's read position.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "tarv/repository/change.hpp"

namespace tarv::repository::detail {

class ChangeChannel : public std::enable_shared_from_this<ChangeChannel> {
 public:
  static std::shared_ptr<ChangeChannel> create() { return std::make_shared<ChangeChannel>(); }

  // Queues a change for every current receiver; never waits for one.
  void send(Change change);
  ChangeReceiver subscribe();

  std::optional<Received> try_receive(std::uint64_t id);
  std::optional<Received> receive_for(std::uint64_t id, std::chrono::milliseconds timeout);
  void set_notifier(std::uint64_t id, std::function<void()> notify);
  void unsubscribe(std::uint64_t id);

 private:
  struct Reader {
    std::uint64_t next = 0;  // sequence of the next change it reads
    std::shared_ptr<std::function<void()>> notify;
  };
  std::optional<Received> take_locked(Reader& reader);

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Change> ring_;
  std::uint64_t first_seq_ = 0;  // sequence of ring_.front()
  std::uint64_t next_seq_ = 0;   // sequence the next sent change gets
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Reader> readers_;
};

}  // namespace tarv::repository::detail
