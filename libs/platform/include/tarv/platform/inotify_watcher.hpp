#pragma once
// Non-recursive observation of folders through inotify, delivering batches
// of changed paths to a callback on the watcher's own thread.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarv::platform {

struct WatchEvent {
  enum class Kind {
    changed,  // `paths` changed (an entry of a folder, or the folder itself)
    rescan,   // events were lost (queue overflow, unmount): look at everything again
  };
  Kind kind = Kind::changed;
  std::vector<std::string> paths;
};

class InotifyWatcher {
 public:
  using Callback = std::function<void(WatchEvent)>;

  // Starts the reading thread. The callback must not block.
  static std::expected<std::unique_ptr<InotifyWatcher>, std::string> create(Callback callback);
  ~InotifyWatcher();
  InotifyWatcher(const InotifyWatcher&) = delete;
  InotifyWatcher& operator=(const InotifyWatcher&) = delete;

  // Observes the folder's entries and the folder itself (deleted or moved).
  // ENOSPC gives a text naming the inotify watch limit.
  std::expected<void, std::string> observe(const std::string& path);
  // Stops observing; unknown paths are ignored.
  void unobserve(const std::string& path);

  struct State;

 private:
  explicit InotifyWatcher(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tarv::platform
