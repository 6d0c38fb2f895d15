/*
 * Reads and raises the process's descriptor limit, and turns it into a connection count and the
 * refusal text that quotes it.
 */
#include "rpc/connection_bound.hpp"

#include <sys/resource.h>

#include <algorithm>

#include "tarv/json/value.hpp"
#include "tarv/protocol/rpc_envelope.hpp"

namespace tarv::server {

void raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

std::uint64_t descriptor_limit() {
  rlimit limit{};
  // A failed read counts as 1024 descriptors, which connection_bound turns into 512 connections.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : static_cast<std::uint64_t>(limit.rlim_cur);
}

std::size_t connection_bound(std::uint64_t descriptors) {
  // 256 descriptors give 128, 20 give 16 rather than 10, and an unlimited UINT64_MAX gives 4096.
  const std::uint64_t half = descriptors / 2;
  return static_cast<std::size_t>(
      std::clamp<std::uint64_t>(half, least_connections, most_connections));
}

std::string connection_refusal(std::size_t bound) {
  return protocol::failure_reply(json::Value{}, "connection_limit: the service already holds " +
                                                    std::to_string(bound) +
                                                    " connections; close one and try again");
}

}  // namespace tarv::server
