#pragma once
// One client connection: its reader and writer tasks, the read loop that
// admits requests and handles channel frames, and the teardown.

#include <memory>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>

#include "rpc/admission.hpp"
#include "tarv/server/error.hpp"

namespace tarv::server {

class Core;

// The byte stream of a connection. A phone's in-memory pipe is a socket
// pair, so both kinds of caller share this type.
using Duplex = boost::asio::local::stream_protocol::socket;

// Runs until the connection ends; the error that ended the read loop, if any.
// The arguments are taken over (the stream moved) before the first suspension.
boost::asio::awaitable<Result<void>> connection(const Caller& caller,
                                                const std::shared_ptr<Core>& core, Duplex& stream);

}  // namespace tarv::server
