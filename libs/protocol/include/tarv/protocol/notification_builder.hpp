#pragma once
// The notifications the service sends, each bound to its method name and
// its parameters record, and the one builder that wraps any of them in the
// JSON-RPC envelope {"jsonrpc", "method", "params"} (never an "id": peers
// do not answer notifications).

#include <string>
#include <string_view>

#include "tarv/json/json.hpp"
#include "tarv/protocol/files.hpp"
#include "tarv/protocol/method_catalogue.hpp"
#include "tarv/protocol/navigation.hpp"
#include "tarv/protocol/notice.hpp"
#include "tarv/protocol/phone_link.hpp"
#include "tarv/protocol/rpc_envelope.hpp"
#include "tarv/protocol/session_update.hpp"

namespace tarv::protocol {

// The envelope of one notification, as a JSON value ready to be written
// compactly as one channel-0 frame.
json::Value notification_envelope(std::string_view method, json::Value params);

template <class E>
json::Value event(const typename E::Params& params) {
  return notification_envelope(E::method, json::to_value(params));
}

namespace events {

using SessionChanged = protocol::SessionChanged;
struct RemoteChanged : RpcEvent<NoParams> {
  static constexpr std::string_view method = "remote.changed";
};
struct NoticeWithdrawn : RpcEvent<NoticeKey> {
  static constexpr std::string_view method = "desktop.notice_withdrawn";
};
struct Resync : RpcEvent<ResyncScope> {
  static constexpr std::string_view method = "desktop.resync";
};
struct FilesChanged : RpcEvent<FileChange> {
  static constexpr std::string_view method = "files.changed";
};
struct PairingRequested : RpcEvent<RemotePairingRequest> {
  static constexpr std::string_view method = "remote.pairing_requested";
};
struct NoticeShown : RpcEvent<Notice> {
  static constexpr std::string_view method = "desktop.notice";
};
struct Navigate : RpcEvent<Navigation> {
  static constexpr std::string_view method = "desktop.navigate";
};
// A click that leads nowhere any more (its delivery was replaced or its
// run ended) still brings the connected windows to the front.
struct Activate : RpcEvent<NoParams> {
  static constexpr std::string_view method = "desktop.activate";
};

}  // namespace events

}  // namespace tarv::protocol
