#include "tarv/platform/end_program.hpp"

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tarv::platform {

void end_program(int status) {
  std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
  // Ends the process itself when it finds a leak, as the exit-time check does.
  __lsan_do_leak_check();
#endif
  std::_Exit(status);
}

}  // namespace tarv::platform
