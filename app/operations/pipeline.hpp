#pragma once
// The one road of the window's state-changing operations. One at a time: `action_ready` answers
// whether one may start now (and why not); `OperationGuard` marks one as in flight and clears the
// mark when it is dropped, so no early return, lost task or exception can leave the window refusing
// every later operation.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/client/connection_event.hpp"

namespace tarv::app {

inline constexpr std::string_view busy_text = "正在处理上一个操作，请稍候。";
inline constexpr std::string_view not_connected_text = "后台尚未连接，请先点击“重新连接”再操作。";
inline constexpr std::string_view not_synced_text =
    "会话记录尚未同步，请先点击“同步会话”核对当前内容。";

// The refusal text, or none when an operation may start. `state` is none
// without a client.
std::optional<std::string_view> refusal(bool in_flight,
                                        std::optional<client::ConnectionState> state, bool synced);

class OperationGuard {
 public:
  OperationGuard() = default;
  // Sets `flag`; the guard clears it when dropped.
  explicit OperationGuard(bool& flag) : flag_(&flag) { *flag_ = true; }
  OperationGuard(OperationGuard&& o) noexcept : flag_(o.flag_) { o.flag_ = nullptr; }
  OperationGuard& operator=(OperationGuard&& o) noexcept {
    if (this != &o) {
      release();
      flag_ = o.flag_;
      o.flag_ = nullptr;
    }
    return *this;
  }
  OperationGuard(const OperationGuard&) = delete;
  OperationGuard& operator=(const OperationGuard&) = delete;
  ~OperationGuard() { release(); }

  // Clears the flag now (the reply step's first act).
  void release() {
    if (flag_) *flag_ = false;
    flag_ = nullptr;
  }
  bool holds() const { return flag_ != nullptr; }

 private:
  bool* flag_ = nullptr;
};

// The state every mutation of the window shares: the in-flight mark, the
// request ids an operation carries (the service keeps a receipt under
// each), the last one kept for the receipt check, and whether the last
// outcome is still unknown (then the check is offered). Every mutation
// starts through `start` and says how it ended through `settle`.
class OperationPipeline {
 public:
  // Why no operation may start now, or none.
  std::optional<std::string_view> refusal(std::optional<client::ConnectionState> state,
                                          bool synced) const {
    return app::refusal(busy_, state, synced);
  }

  // A started operation: its request ids (one per request it will send)
  // and the in-flight mark, cleared when the ticket's guard goes.
  struct Ticket {
    std::vector<std::string> request_ids;
    OperationGuard guard;
    const std::string& request_id() const { return request_ids.front(); }
  };
  // Starts an operation of `requests` requests (at least one): fresh ids,
  // the first kept for the receipt check, the check's offer withdrawn, the
  // in-flight mark set.
  Ticket start(std::size_t requests = 1);
  // Marks a step that sends nothing to keep (a plan check, a preview) as
  // in flight, so that no operation starts meanwhile.
  OperationGuard hold() { return OperationGuard(busy_); }
  // The reply step's first act.
  void arrived() { busy_ = false; }

  // The outcome: unconfirmed when it is neither a refusal nor a success.
  void settle(bool unconfirmed) { unconfirmed_ = unconfirmed; }
  // The outcome of one request of several whose result is not known: the
  // receipt check asks about that one.
  void unconfirmed_request(std::string request_id) {
    last_request_id_ = std::move(request_id);
    unconfirmed_ = true;
  }

  bool busy() const { return busy_; }
  const std::optional<std::string>& last_request_id() const { return last_request_id_; }
  bool receipt_offered() const { return unconfirmed_ && last_request_id_.has_value(); }

 private:
  bool busy_ = false;
  std::optional<std::string> last_request_id_;
  bool unconfirmed_ = false;
};

}  // namespace tarv::app
