#pragma once
// The handshake: the first request of every connection is "hello" with
// {"protocol_version": 1}; the service answers who it is, and the desktop
// refuses a service that speaks another protocol or shows another host.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tarv/json/json.hpp"
#include "tarv/protocol/rpc_method.hpp"

namespace tarv::protocol {

inline constexpr std::uint32_t protocol_version = 1;

struct HelloParams {
  std::uint32_t protocol_version = tarv::protocol::protocol_version;
  friend bool operator==(const HelloParams&, const HelloParams&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<HelloParams>);

// The running service's build, compared by clients to spot an old service.
struct CoreBuild {
  std::string identity;
  std::string executable;
  friend bool operator==(const CoreBuild&, const CoreBuild&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<CoreBuild>);

struct Hello {
  std::uint32_t protocol_version = 0;
  std::string host_id;           // the same across service restarts
  std::string core_instance_id;  // one running service
  std::optional<CoreBuild> core_build;
  friend bool operator==(const Hello&, const Hello&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<Hello>);

inline constexpr std::string_view invalid_hello_text =
    "invalid core hello; automatic recovery stopped";
inline constexpr std::string_view hello_without_identity_text = "core hello has no identity";
inline constexpr std::string_view host_changed_text =
    "core host identity changed; refusing to reuse this client";

// The desktop's check of a hello reply's result. `pinned_host` is the host
// id this client saw first, if any. Fails with the text that ends the
// connection.
std::expected<Hello, std::string> accept_hello(const json::Value& result,
                                               const std::optional<std::string>& pinned_host);

// ---- typed descriptors ----

struct HelloCall : RpcMethod<HelloParams, Hello> {
  static constexpr std::string_view name = "hello";
  static constexpr MethodTraits traits = desktop_query;
};

}  // namespace tarv::protocol
