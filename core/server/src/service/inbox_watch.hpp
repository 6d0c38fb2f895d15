#pragma once
// Watches the folders the hook emitters write into (the agent-event inbox
// and the undelivered records) so the pulse wakes when a file lands rather
// than looking on a timer.

#include <filesystem>
#include <functional>
#include <memory>

#include "tarv/platform/inotify_watcher.hpp"

namespace tarv::server {

class InboxWatch {
 public:
  // `wake` runs on the watcher's thread after any change in the folders.
  InboxWatch(const std::filesystem::path& data_dir, std::function<void()> wake);

  // False when inotify is unavailable: the caller must then look often.
  [[nodiscard]] bool watching() const { return watcher_ != nullptr; }
  // Starts observing the folders that exist by now; the emitter creates
  // "undelivered" on first use, which the watch of its parent reports.
  void refresh();

 private:
  std::filesystem::path events_;
  std::unique_ptr<platform::InotifyWatcher> watcher_;
};

}  // namespace tarv::server
