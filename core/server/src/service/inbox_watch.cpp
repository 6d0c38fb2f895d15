#include "service/inbox_watch.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace tarv::server {

namespace fs = std::filesystem;

InboxWatch::InboxWatch(const fs::path& data_dir, std::function<void()> wake)
    : events_(data_dir / "agent-events") {
  // The inbox must exist before the first emitter writes into it, or its
  // first file would land unobserved; the emitter makes these folders with
  // the same private mode.
  for (const auto& dir : {events_, events_ / "inbox"})
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return;
  auto watcher = platform::InotifyWatcher::create(
      [wake = std::move(wake)](const platform::WatchEvent&) { wake(); });
  if (!watcher) {
    std::fprintf(stderr, "agent-event inbox unwatched: %s\n", watcher.error().c_str());
    return;
  }
  watcher_ = std::move(*watcher);
  refresh();
}

void InboxWatch::refresh() {
  if (!watcher_) return;
  // Observing a folder again is harmless; one that is missing is skipped.
  for (const auto& dir : {events_, events_ / "inbox", events_ / "undelivered"}) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) (void)watcher_->observe(dir.string());
  }
}

}  // namespace tarv::server
