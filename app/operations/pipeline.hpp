#pragma once
// One state-changing operation at a time. `action_ready` answers whether
// one may start now (and why not); `OperationGuard` marks one as in
// flight and clears the mark when it is dropped, so no early return, lost
// task or exception can leave the window refusing every later operation.

#include <optional>
#include <string_view>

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

}  // namespace tarv::app
