#pragma once
// The window's connection and its first list, begun as soon as the program
// knows its data folder, on a thread of its own, while the display, the
// fonts and the window are still being set up. The connection flow takes
// the client and the sync start from here instead of asking for them once
// the window is open: when they are in by then, the window's first frame
// shows the session list. What it takes is what the flow would have made
// itself, in the same order (connected, then the sync start's requests);
// a sync start made on a connection the flow no longer holds is dropped.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "shell/background.hpp"
#include "sync/sync_start.hpp"
#include "tarv/client/core_client.hpp"

namespace tarv::app::sync {

class EarlyStart {
 public:
  // Connects with `executable` as the bridge for `data_dir`, then starts
  // the sync on the connection once it is ready, on a thread `spawner`
  // starts. None when the thread cannot start: the window then connects as
  // it does without one.
  static std::shared_ptr<EarlyStart> begin(std::filesystem::path executable,
                                           std::filesystem::path data_dir,
                                           runtime::ThreadSpawner& spawner);
  static std::shared_ptr<EarlyStart> begin(std::filesystem::path executable,
                                           std::filesystem::path data_dir);

  // Whether the connect has ended, without waiting.
  bool connected() const;
  // The connect's outcome, waiting for it; once (a second take is none).
  std::optional<client::Result<std::shared_ptr<client::CoreClient>>> take_client();
  // Whether the sync start has ended (or will never be made), without waiting.
  bool sync_ended() const;
  // The sync start made on the connection of `generation`, waiting for it;
  // none when it was made on another generation, was never made, or was
  // taken already.
  std::optional<client::Result<SyncStart>> take_sync(std::uint64_t generation);

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool connect_ended = false;
    bool sync_ended = false;
    std::optional<client::Result<std::shared_ptr<client::CoreClient>>> client;
    std::uint64_t generation = 0;
    std::optional<client::Result<SyncStart>> sync;
  };
  static void run(State& state, const std::filesystem::path& executable,
                  const std::filesystem::path& data_dir);

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tarv::app::sync
