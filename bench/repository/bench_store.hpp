#pragma once
// The session store the repository benchmarks run against: a real database
// file in a benchmark folder, with no cap on live sessions.

#include <cstdlib>
#include <memory>

#include "tarv/repository/repository.hpp"
#include "temp_folder.hpp"

namespace tarv::bench {

inline std::shared_ptr<repository::Repository> open_store(const Folder& folder) {
  repository::Environment env;
  env.live_session_limit = 1u << 30;
  auto repo = repository::Repository::open(folder.path(), env);
  if (!repo) std::abort();
  return *repo;
}

}  // namespace tarv::bench
