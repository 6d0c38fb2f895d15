#pragma once
// What a bridge says on its standard error. Its lines are copied to the
// desktop's own standard error as they come, and the last one is kept: a
// bridge that cannot reach or start the service says why there and exits,
// and the window shows that reason instead of a bare closed connection.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge_process.hpp"

namespace tarv::client {

class BridgeErrors {
 public:
  // Starts the thread that reads `errors` to its end; nothing when no
  // thread can be started (the bridge then runs without a reason kept).
  static std::shared_ptr<BridgeErrors> watch(UniqueFd errors);

  // The last line the bridge wrote, once it closed its standard error; no
  // value when it wrote none or did not close it within `limit`.
  std::optional<std::string> last_line(std::chrono::milliseconds limit);

  // Takes in bytes read (the reading thread's work, public for tests).
  void take(std::string_view bytes);
  void end();

 private:
  std::mutex mutex_;
  std::condition_variable ended_signal_;
  bool ended_ = false;
  std::string partial_;
  std::string last_;
};

}  // namespace tarv::client
