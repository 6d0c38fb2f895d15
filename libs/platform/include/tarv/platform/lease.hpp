#pragma once
// The single-instance lock of a data directory: an exclusive flock on
// "core.lock", held for as long as the service runs.

#include <sys/types.h>

#include <filesystem>

#include "tarv/platform/error.hpp"
#include "tarv/platform/unique_fd.hpp"

namespace tarv::platform {

class Lease {
 public:
  // "core_already_running" when any other holder has it.
  static Result<Lease> take(const std::filesystem::path& data_dir);

  Lease(Lease&&) noexcept = default;
  Lease& operator=(Lease&&) noexcept = default;
  ~Lease();

 private:
  Lease(UniqueFd fd, pid_t owner) : fd_(std::move(fd)), owner_(owner) {}
  UniqueFd fd_;
  pid_t owner_ = 0;
};

}  // namespace tarv::platform
