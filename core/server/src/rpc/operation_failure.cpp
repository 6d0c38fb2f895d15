/*
 * Builds the error reply of a failed request. A job on the blocking pool asks the store for the
 * request's receipt and shapes the reply's "data" from it; the coroutine then joins that data to
 * the id and error text.
 */
#include "rpc/request_task.hpp"
#include "service/core.hpp"
#include "tarv/protocol/operation_receipt.hpp"
#include "tarv/protocol/rpc_envelope.hpp"
#include "worker/blocking.hpp"

namespace tarv::server {

boost::asio::awaitable<std::string> operation_failure(const std::string& error_text,
                                                      const json::Value& id,
                                                      const std::shared_ptr<Core>& core,
                                                      const std::string& method,
                                                      const json::Value& params) {
  auto repo = core->repository;
  auto job = [repo, method, params, error_text] {
    // Keeps three outcomes apart: a store error travels as its text, a missing receipt is an empty
    // optional, and a found one yields its state alone.
    const protocol::ReceiptLookup lookup = [&](std::string_view caller, std::string_view request)
        -> std::expected<std::optional<protocol::OperationState>, std::string> {
      auto receipt = repo->operation_optional(caller, request);
      if (!receipt) return std::unexpected(receipt.error().message());
      if (!*receipt) return std::optional<protocol::OperationState>{};
      return std::optional<protocol::OperationState>((*receipt)->state);
    };
    return protocol::operation_error_data(method, params, error_text, lookup);
  };
  auto data = co_await run_blocking(core->blocking, job);
  json::Value answer_data;
  if (data) {
    answer_data = std::move(*data);
  } else {
    // The job gave no result; the reply still goes out.
    json::Object unknown;
    unknown.set("operation_state", "unknown");
    answer_data = std::move(unknown);
  }
  co_return protocol::failure_reply(id, error_text, std::move(answer_data));
}

}  // namespace tarv::server
