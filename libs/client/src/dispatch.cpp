// What the reader thread does with each frame: replies to their waiting
// calls, notifications to their subscribers, stream frames to their views.
// Any error returned here ends the connection as a lost transport.

#include <algorithm>
#include <string_view>

#include "tarv/client/core_client.hpp"
#include "tarv/protocol/rpc_envelope.hpp"

namespace tarv::client {
namespace {

Result<json::Value> call_outcome(std::expected<json::Value, protocol::CallFailure> outcome) {
  if (outcome) return std::move(*outcome);
  if (outcome.error().rpc) return std::unexpected(Error(std::move(*outcome.error().rpc)));
  return fail(std::move(outcome.error().message));
}

}  // namespace

std::expected<void, std::string> CoreClient::dispatch(std::uint64_t generation,
                                                      protocol::Frame frame) {
  if (generation_.load() != generation) return {};
  if (frame.channel != 0) return receive_stream_frame(generation, std::move(frame));

  const std::string_view payload(reinterpret_cast<const char*>(frame.payload.data()),
                                 frame.payload.size());
  auto incoming = protocol::sort_incoming(payload);
  if (!incoming) return std::unexpected(std::move(incoming.error()));
  if (auto* reply = std::get_if<protocol::Reply>(&*incoming)) {
    deliver_reply(generation, reply->id, call_outcome(std::move(reply->outcome)));
  } else {
    deliver_notification(generation, std::get<protocol::Notification>(*incoming).method, payload);
  }
  return {};
}

void CoreClient::deliver_reply(std::uint64_t generation, std::uint64_t id,
                               Result<json::Value> outcome) {
  Pending call;
  {
    std::lock_guard lock(pending_mutex_);
    auto found = pending_.find(id);
    // Unknown, timed out or already failed: nobody waits for it any more.
    if (found == pending_.end()) return;
    call = std::move(found->second);
    pending_.erase(found);
  }
  if (call.generation != generation) return;  // dropped without a value
  call.reply.try_send(std::move(outcome));
}

void CoreClient::deliver_notification(std::uint64_t generation, std::string_view method,
                                      std::string_view payload) {
  // Subscribers get the message as it came, every member included; the
  // payload has just been read once, so a second reading cannot fail.
  auto message = json::parse(payload);
  if (!message) return;
  std::lock_guard lock(subscribers_mutex_);
  if (generation_.load() != generation) return;
  std::erase_if(subscribers_, [&](Subscriber& s) {
    const bool wants = std::find(s.methods.begin(), s.methods.end(), method) != s.methods.end();
    if (!wants) return !s.sender.open();
    return s.sender.try_send(*message) != Offer::accepted;
  });
}

}  // namespace tarv::client
