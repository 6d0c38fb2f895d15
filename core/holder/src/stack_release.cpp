#include "tarv/holder/stack_release.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace tarv::holder {

namespace {
// How far down to release: past the deepest call the holder makes.
constexpr std::uintptr_t release_depth = 1024 * 1024;
}  // namespace

// Not inlined: its own frame lies below the caller's, and what it releases
// lies below its own.
[[gnu::noinline]] void release_stack_below_caller() {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // The frame's address, not a local's: a sanitizer may keep locals apart
  // from the thread's stack.
  const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  // Two pages stay for the system call's own frames below this one.
  const std::uintptr_t end = (frame & ~(page - 1)) - 2 * page;
  if (end <= release_depth) return;
  const std::uintptr_t start = end - release_depth;
  // Below the stack's lowest page nothing is mapped yet: the call says so
  // and releases the part that is.
  (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

}  // namespace tarv::holder
