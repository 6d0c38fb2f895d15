#include "tarv/protocol/notification_builder.hpp"

#include <utility>

namespace tarv::protocol {

json::Value notification_envelope(std::string_view method, json::Value params) {
  return json::to_value(
      RpcNotification{std::string(jsonrpc_version), std::string(method), std::move(params)});
}

}  // namespace tarv::protocol
