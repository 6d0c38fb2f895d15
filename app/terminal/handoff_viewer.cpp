/*
 * Sends both hand-off requests through one template that checks the connection, writes the
 * parameters as JSON and reads the reply into the type the caller names. Each failure returns
 * early as a string, so a value means every step succeeded.
 */
#include "terminal/handoff_viewer.hpp"

#include "tarv/json/json.hpp"

namespace tarv::app::terminal {
namespace {

template <class Reply, class Params>
std::expected<Reply, std::string> call(const HandoffViewer& v, std::string_view method,
                                       const Params& params) {
  // Checked before anything is sent, since the channel number has meaning only within its
  // generation. A null client gives the same code.
  if (!v.client || v.client->generation() != v.generation)
    return std::unexpected(std::string(terminal_connection_changed));
  auto reply = v.client->terminal_request(v.channel, method, json::to_value(params));
  if (!reply) return std::unexpected(reply.error().message());
  auto read = json::from_value<Reply>(*reply);
  if (!read) return std::unexpected(std::string(method) + ": " + read.error().message());
  return std::move(*read);
}

}  // namespace

std::expected<protocol::HandoffPreview, std::string> HandoffViewer::prepare(
    const protocol::HandoffPrepareParams& params) const {
  return call<protocol::HandoffPreview>(*this, protocol::HandoffPrepare::name, params);
}

std::expected<protocol::Handoff, std::string> HandoffViewer::commit(
    const protocol::HandoffCommitParams& params) const {
  return call<protocol::Handoff>(*this, protocol::HandoffCommit::name, params);
}

}  // namespace tarv::app::terminal
