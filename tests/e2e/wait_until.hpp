#pragma once
// Waits for a condition an end-to-end test cannot be told about (another
// process's state), by looking again every 20 ms until a time limit.

#include <chrono>
#include <functional>
#include <thread>

namespace tarv::e2e {

// True as soon as `ready` is; false when it still is not after `limit`.
inline bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ready();
}

}  // namespace tarv::e2e
