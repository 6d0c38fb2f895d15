#pragma once
// Paired phones: pairing offers and answers, the paired devices and the
// relay link, test pushes, and the records of the methods a paired phone
// itself calls through the link.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/json/codec.hpp"
#include "tarv/json/value.hpp"
#include "tarv/protocol/launcher.hpp"
#include "tarv/protocol/phone_sidebar.hpp"
#include "tarv/protocol/rpc_envelope.hpp"
#include "tarv/protocol/rpc_method.hpp"

namespace tarv::protocol {

// Result of "remote.pair.begin".
struct RemoteOffer {
  std::string uri;              // the pairing link, with a one-time code
  std::int64_t expires_ms = 0;  // 10 minutes after the offer
  friend bool operator==(const RemoteOffer&, const RemoteOffer&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<RemoteOffer>);

// Params of "remote.pairing_requested": a phone waits for consent.
struct RemotePairingRequest {
  std::string device;
  std::string name;
  friend bool operator==(const RemotePairingRequest&, const RemotePairingRequest&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<RemotePairingRequest>);

struct RemotePairAnswerParams {
  std::string device;
  bool allow = false;
  friend bool operator==(const RemotePairAnswerParams&, const RemotePairAnswerParams&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<RemotePairAnswerParams>);

// Params of "remote.revoke".
struct RemoteDeviceRef {
  std::string device;
  friend bool operator==(const RemoteDeviceRef&, const RemoteDeviceRef&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<RemoteDeviceRef>);

struct RemoteAnswered {
  bool done = false;
  friend bool operator==(const RemoteAnswered&, const RemoteAnswered&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<RemoteAnswered>);

// One paired phone.
struct RemoteDevice {
  std::string device;
  std::string name;
  std::int64_t paired_ms = 0;
  std::optional<std::int64_t> last_seen_ms;  // none: never connected
  bool connected = false;
  bool can_input = false;  // without it the phone only watches
  bool push_registered = false;
  std::optional<std::string> push_env;  // "sandbox" or "production"
  std::optional<std::string> push_error;
  friend bool operator==(const RemoteDevice&, const RemoteDevice&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<RemoteDevice>);

// Result of "remote.devices".
struct RemoteDevicesResult {
  std::vector<RemoteDevice> devices;
  // "off", "connecting", "online", "failed", or "unconfigured" when the
  // service was started without a relay.
  std::string relay;
  std::optional<std::string> error;
  friend bool operator==(const RemoteDevicesResult&, const RemoteDevicesResult&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<RemoteDevicesResult>);

// Params of "remote.push.test"; the service refuses it without a device.
struct RemotePushTestParams {
  std::optional<std::string> device;
  friend bool operator==(const RemotePushTestParams&, const RemotePushTestParams&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<RemotePushTestParams>);

// Result of "remote.push.test": "ok", "offline", "disabled", "unregistered",
// "invalid_token", "rate_limited", or another failure explained by `reason`.
struct RemotePushTestResult {
  std::string status;
  std::optional<std::string> reason;
  friend bool operator==(const RemotePushTestResult&, const RemotePushTestResult&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<RemotePushTestResult>);

// ---- records of the methods a paired phone calls ----

// Result of "remote.file.stat" and "remote.file.resolve".
struct RemoteFileInfo {
  std::string kind;
  std::optional<std::string> cwd;
  std::optional<std::string> path;
  std::optional<std::string> grant_id;  // under which the phone may read the file
  std::string name;
  std::uint64_t size = 0;
  std::uint64_t modified_ms = 0;
  std::string mime;
  bool previewable_image = false;
  std::uint64_t max_bytes = 0;
  friend bool operator==(const RemoteFileInfo&, const RemoteFileInfo&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<RemoteFileInfo>);

// The largest file a phone may read of this content type: 2 GiB for video
// and audio (capitals or not), 200 MiB for everything else.
std::uint64_t remote_file_max_bytes_for_mime(std::string_view mime);
// Whether a phone gets a smaller preview of a picture rather than the whole
// file: JPEG, WebP, PNG and BMP pictures above 2 MiB and up to 64 MiB.
bool remote_file_previewable_image(std::string_view mime, std::uint64_t size);

// Result of "remote.file.read_chunk".
struct RemoteFileChunk {
  std::string data;  // standard base64 with padding
  std::uint64_t offset = 0;
  std::uint64_t bytes_read = 0;
  std::uint64_t total_size = 0;
  std::uint64_t modified_ms = 0;
  bool eof = false;
  std::string mime;
  bool is_preview = false;
  friend bool operator==(const RemoteFileChunk&, const RemoteFileChunk&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<RemoteFileChunk>);

// Result of "remote.image".
struct RemoteImageResult {
  std::uint64_t received = 0;
  std::optional<std::string> path;
  std::optional<std::string> paste_token;
  friend bool operator==(const RemoteImageResult&, const RemoteImageResult&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<RemoteImageResult>);

// Result of "remote.tunnel.open".
struct RemoteTunnelOpened {
  std::uint32_t channel = 0;
  friend bool operator==(const RemoteTunnelOpened&, const RemoteTunnelOpened&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<RemoteTunnelOpened>);

// Result of "remote.push.register".
struct RemotePushRegistered {
  bool registered = false;
  std::optional<std::string> env;
  friend bool operator==(const RemotePushRegistered&, const RemotePushRegistered&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<RemotePushRegistered>);

// Launcher id to its mark (SVG text), for every launcher that has one, in
// ascending byte order of the ids.
using LauncherMarks = json::Map<std::string>;
LauncherMarks launcher_marks(std::span<const LauncherDefinition> launchers);

// Result of "remote.sidebar".
struct RemoteSidebarResult {
  std::vector<Group> groups;
  LauncherMarks marks;
  std::int64_t now_ms = 0;
  std::optional<std::string> desktop_theme;
  friend bool operator==(const RemoteSidebarResult&, const RemoteSidebarResult&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<RemoteSidebarResult>);

// Params of "remote.file.resolve".
struct RemoteFileResolveParams {
  std::optional<std::string> cwd;
  std::string path;
  friend bool operator==(const RemoteFileResolveParams&, const RemoteFileResolveParams&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<RemoteFileResolveParams>);

// Params of "remote.file.stat".
struct RemoteFileRef {
  std::optional<std::string> cwd;
  std::optional<std::string> path;
  std::optional<std::string> grant_id;
  friend bool operator==(const RemoteFileRef&, const RemoteFileRef&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<RemoteFileRef>);

// Params of "remote.file.read_chunk".
struct RemoteFileReadChunkParams {
  std::optional<std::string> cwd;
  std::optional<std::string> path;
  std::optional<std::string> grant_id;
  std::uint64_t offset = 0;
  std::optional<std::uint32_t> length;
  bool preview = false;
  std::optional<std::uint64_t> expected_modified_ms;
  friend bool operator==(const RemoteFileReadChunkParams&,
                         const RemoteFileReadChunkParams&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<RemoteFileReadChunkParams>);

// Params of "remote.image": one chunk of an upload.
struct RemoteImageParams {
  std::string upload;
  std::uint64_t offset = 0;
  std::string data;  // standard base64 with padding
  bool last = false;
  bool abort = false;
  friend bool operator==(const RemoteImageParams&, const RemoteImageParams&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<RemoteImageParams>);

// Params of "remote.push.register".
struct RemotePushRegisterParams {
  bool enabled = false;
  std::optional<std::string> token;
  std::optional<std::string> env;
  friend bool operator==(const RemotePushRegisterParams&,
                         const RemotePushRegisterParams&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<RemotePushRegisterParams>);

// Params of "remote.tunnel.open": the local TCP port to reach.
struct RemoteTunnelOpenParams {
  std::uint16_t port = 0;
  friend bool operator==(const RemoteTunnelOpenParams&, const RemoteTunnelOpenParams&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<RemoteTunnelOpenParams>);

// ---- typed descriptors ----

struct RemotePairBegin : RpcMethod<NoParams, RemoteOffer> {
  static constexpr std::string_view name = "remote.pair.begin";
  static constexpr MethodTraits traits = desktop_query;
};
struct RemotePairAnswer : RpcMethod<RemotePairAnswerParams, RemoteAnswered> {
  static constexpr std::string_view name = "remote.pair.answer";
  static constexpr MethodTraits traits = desktop_query;
};
struct RemoteDevices : RpcMethod<NoParams, RemoteDevicesResult> {
  static constexpr std::string_view name = "remote.devices";
  static constexpr MethodTraits traits = desktop_query;
};
struct RemoteRevoke : RpcMethod<RemoteDeviceRef, RemoteAnswered> {
  static constexpr std::string_view name = "remote.revoke";
  static constexpr MethodTraits traits = desktop_query;
};
struct RemotePushTest : RpcMethod<RemotePushTestParams, RemotePushTestResult> {
  static constexpr std::string_view name = "remote.push.test";
  static constexpr MethodTraits traits = desktop_query;
};
struct RemoteSidebar : RpcMethod<json::Value, RemoteSidebarResult> {
  static constexpr std::string_view name = "remote.sidebar";
  static constexpr MethodTraits traits = service_query;
};
struct RemoteImage : RpcMethod<RemoteImageParams, RemoteImageResult> {
  static constexpr std::string_view name = "remote.image";
  static constexpr MethodTraits traits = service_query;
};
struct RemoteFileResolve : RpcMethod<RemoteFileResolveParams, RemoteFileInfo> {
  static constexpr std::string_view name = "remote.file.resolve";
  static constexpr MethodTraits traits = service_query;
};
struct RemoteFileStat : RpcMethod<RemoteFileRef, RemoteFileInfo> {
  static constexpr std::string_view name = "remote.file.stat";
  static constexpr MethodTraits traits = service_query;
};
struct RemoteFileReadChunk : RpcMethod<RemoteFileReadChunkParams, RemoteFileChunk> {
  static constexpr std::string_view name = "remote.file.read_chunk";
  static constexpr MethodTraits traits = service_query;
};
struct RemotePushRegister : RpcMethod<RemotePushRegisterParams, RemotePushRegistered> {
  static constexpr std::string_view name = "remote.push.register";
  static constexpr MethodTraits traits = service_query;
};
struct RemoteTunnelOpen : RpcMethod<RemoteTunnelOpenParams, RemoteTunnelOpened> {
  static constexpr std::string_view name = "remote.tunnel.open";
  static constexpr MethodTraits traits = service_query;
};

}  // namespace tarv::protocol
