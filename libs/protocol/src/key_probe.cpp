#include "tarv/protocol/key_probe.hpp"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tarv::protocol::key_probe {

namespace {

// The probe file, opened once; -1 when the probe is off. The descriptor is
// left open for the process's life (stamps may come from any thread until
// its end).
int probe_fd() {
  static const int fd = [] {
    const char* path = std::getenv("TARV_KEY_PROBE");
    if (!path || !*path) return -1;
    return ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  }();
  return fd;
}

}  // namespace

bool on() { return probe_fd() >= 0; }

void stamp(std::string_view hop) {
  const int fd = probe_fd();
  if (fd < 0) return;
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  char line[160];
  const long long ns = static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
  const int n = std::snprintf(line, sizeof line, "%.*s %lld %d\n", static_cast<int>(hop.size()),
                              hop.data(), ns, static_cast<int>(::getpid()));
  if (n <= 0) return;
  const auto size = std::min(static_cast<std::size_t>(n), sizeof line - 1);
  (void)!::write(fd, line, size);
}

}  // namespace tarv::protocol::key_probe
