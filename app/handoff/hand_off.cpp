/*
 * Picks a target's dot tone from its status word and turns error texts into client errors.
 */
#include "handoff/hand_off.hpp"

#include "tarv/display/sidebar_projection.hpp"

namespace tarv::app::handoff {

protocol::Tone status_tone(const protocol::Session& session, std::string_view word) {
  // Synced is tried first, so its tone wins when both signals give the word.
  for (const bool synced : {true, false})
    if (const auto status = display::signal(session, synced); status.label == word)
      return status.tone;
  return protocol::Tone::Muted;
}

client::Error as_error(const std::string& message) {
  if (!protocol::Refusal::of(message)) return client::Error(message);
  protocol::RpcError rpc;
  rpc.message = message;
  return client::Error(std::move(rpc));
}

}  // namespace tarv::app::handoff
