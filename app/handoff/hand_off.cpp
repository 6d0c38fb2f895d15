#include "handoff/hand_off.hpp"

namespace tarv::app::handoff {

client::Error as_error(const std::string& message) {
  if (!protocol::Refusal::of(message)) return client::Error(message);
  protocol::RpcError rpc;
  rpc.message = message;
  return client::Error(std::move(rpc));
}

}  // namespace tarv::app::handoff
