#pragma once
// Runs fn(i) for every i below `count` on up to `threads` threads (the
// caller's among them); for per-file system calls over long file lists.

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace tarv::files {

template <class Fn>
void parallel_for(std::size_t count, std::size_t threads, const Fn& fn) {
  const std::size_t workers = std::clamp<std::size_t>(count / 2048, 1, threads);
  std::vector<std::thread> pool;
  const auto run = [&](std::size_t from, std::size_t step) {
    for (std::size_t i = from; i < count; i += step) fn(i);
  };
  std::size_t step = workers;
  try {
    for (std::size_t w = 1; w < workers; ++w) pool.emplace_back(run, w, workers);
  } catch (const std::system_error&) {
    // Fewer threads than planned: the caller's thread covers the rest.
    for (auto& t : pool) t.join();
    pool.clear();
    step = 1;
  }
  run(0, step);
  for (auto& t : pool) t.join();
}

}  // namespace tarv::files
