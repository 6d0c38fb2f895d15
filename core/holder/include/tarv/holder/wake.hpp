#pragma once
// A wake-up signal with one stored permit, waitable with poll() beside a
// listening socket.

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "tarv/platform/unique_fd.hpp"

namespace tarv::holder {

using platform::UniqueFd;

class Wake {
 public:
  Wake() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  void signal() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(fd_.get(), &one, sizeof one);
  }
  // Takes the permit, if any.
  void clear() {
    std::uint64_t v;
    [[maybe_unused]] auto n = ::read(fd_.get(), &v, sizeof v);
  }
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

}  // namespace tarv::holder
