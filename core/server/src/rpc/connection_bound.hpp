#pragma once
// How many client connections the service holds at once. Every connection
// costs a descriptor, and so do the store, the watches, the holders (two
// each) and the helper processes; a service that let connections take all
// of them would refuse its own work and every client with it. So the soft
// descriptor limit is raised to the hard one at start, and connections may
// use half of it, at most `most_connections`: one more is answered with a
// clear refusal and closed, and the others go on being served.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarv::server {

inline constexpr std::size_t least_connections = 16;
inline constexpr std::size_t most_connections = 4096;

// Raises the soft limit of open descriptors to the hard limit (kept when
// the raise is refused).
void raise_descriptor_limit();

// The soft limit in force now: read at every accept, so a limit changed
// from outside while the service runs (prlimit) moves the bound with it.
std::uint64_t descriptor_limit();

// The bound on connections for a soft descriptor limit.
std::size_t connection_bound(std::uint64_t descriptors);

// The JSON-RPC error (id null: no request has been read) a connection over
// the bound receives before it is closed.
std::string connection_refusal(std::size_t bound);

}  // namespace tarv::server
