#include "tarv/platform/start_here.hpp"

#include <sys/syscall.h>
#include <unistd.h>

namespace tarv::platform {

StartHere::StartHere() noexcept {
  if (::sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
  const int cpu = ::sched_getcpu();
  if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &saved_) || CPU_COUNT(&saved_) < 2) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  held_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
}

StartHere::~StartHere() {
  if (held_) (void)::sched_setaffinity(0, sizeof saved_, &saved_);
}

void StartHere::release_in_child() const noexcept {
  // The raw call: nothing of the C library's own runs in a vforked child.
  if (held_) (void)::syscall(SYS_sched_setaffinity, 0, sizeof saved_, &saved_);
}

}  // namespace tarv::platform
