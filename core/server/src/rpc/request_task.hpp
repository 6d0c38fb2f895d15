#pragma once
// The request task: answers the core-level methods, keeps the notification
// delivery methods away from clients, passes the service families to the
// services dispatcher and refuses every other name; then queues exactly one
// answer. Also the error answer of a failed request, with what the store
// knows about the request's receipt.

#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "tarv/json/value.hpp"
#include "tarv/server/error.hpp"

namespace tarv::server {

class Core;
class Out;

// The method's value or error, without answering.
boost::asio::awaitable<Result<json::Value>> dispatch_request(const std::shared_ptr<Core>& core,
                                                             const std::string& method,
                                                             const json::Value& params);

// The whole JSON-RPC error response text, "data" carrying the receipt state.
boost::asio::awaitable<std::string> operation_failure(const std::string& error_text,
                                                      const json::Value& id,
                                                      const std::shared_ptr<Core>& core,
                                                      const std::string& method,
                                                      const json::Value& params);

// Runs one request and queues its answer on `out`; `release` gives the
// request permit back once the answer is queued.
boost::asio::awaitable<void> request_task(std::shared_ptr<Core> core, std::shared_ptr<Out> out,
                                          json::Value id, std::string method, json::Value params,
                                          std::shared_ptr<void> permit);

// "core.shutdown".
boost::asio::awaitable<Result<json::Value>> handle_core_shutdown(const std::shared_ptr<Core>& core,
                                                                 const json::Value& params);

// "core.status": blocking, on the blocking pool.
Result<json::Value> handle_core_status(const Core& core);

}  // namespace tarv::server
