#pragma once
// A terminal view's attached stream lent to the hand-off of text into an
// agent's terminal. The hand-off's two requests travel on the stream of the
// pane that shows the target, so the service knows the user is looking at
// it. A viewer is good only on the connection it was taken on: after a
// reconnection its channel number may belong to another stream.
//
//   auto viewer = view.read().handoff_viewer(launch);   // UI thread
//   auto preview = viewer->prepare(params);              // any thread

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "tarv/client/core_client.hpp"
#include "tarv/protocol/handoff.hpp"

namespace tarv::app::terminal {

// Refusals of the hand-off, exactly these codes (the window words them).
inline constexpr std::string_view handoff_target_not_live = "handoff_target_not_live";
inline constexpr std::string_view terminal_connection_changed = "terminal_connection_changed";
inline constexpr std::string_view terminal_not_attached = "terminal_not_attached";
inline constexpr std::string_view terminal_viewer_changed = "terminal_viewer_changed";
inline constexpr std::string_view terminal_not_focused = "terminal_not_focused";

struct HandoffViewer {
  std::shared_ptr<client::CoreClient> client;
  std::uint64_t generation = 0;
  std::uint32_t channel = 0;

  // "handoff.prepare" and "handoff.commit" on the viewer's stream (the
  // client adds the channel); safe from any thread. Fails with
  // "terminal_connection_changed" once the client has reconnected, with
  // the service's or client's error, or when the reply does not read.
  std::expected<protocol::HandoffPreview, std::string> prepare(
      const protocol::HandoffPrepareParams& params) const;
  std::expected<protocol::Handoff, std::string> commit(
      const protocol::HandoffCommitParams& params) const;
};

}  // namespace tarv::app::terminal
