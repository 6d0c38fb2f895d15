#include "tarv/protocol/navigation.hpp"

#include "tarv/json/record.hpp"

namespace tarv::protocol {

namespace json = tarv::json;

const json::RecordDescriptor& json_record(json::Tag<NavigationTarget>) {
  using D = NavigationTarget;
  static const auto d = json::Record<D>("NavigationTarget")
                            .field("host_id", &D::host_id)
                            .field("session_id", &D::session_id)
                            .field("launch_id", &D::launch_id)
                            .field("turn_sequence", &D::turn_sequence)
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<Navigation>) {
  static const auto d = json::Record<Navigation>("Navigation")
                            .field("nonce", &Navigation::nonce)
                            .field("target", &Navigation::target)
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<PendingNavigation>) {
  static const auto d = json::Record<PendingNavigation>("PendingNavigation")
                            .field("navigation", &PendingNavigation::navigation)
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<NavigationAckParams>) {
  static const auto d = json::Record<NavigationAckParams>("NavigationAckParams")
                            .field("nonce", &NavigationAckParams::nonce)
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<NavigationAcknowledged>) {
  static const auto d = json::Record<NavigationAcknowledged>("NavigationAcknowledged")
                            .field("acknowledged", &NavigationAcknowledged::acknowledged)
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<ResyncScope>) {
  static const auto d =
      json::Record<ResyncScope>("ResyncScope").field("scope", &ResyncScope::scope).build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<NavigateResult>) {
  static const auto d = json::Record<NavigateResult>("NavigateResult")
                            .field("navigation", &NavigateResult::navigation)
                            .build();
  return d;
}

}  // namespace tarv::protocol
