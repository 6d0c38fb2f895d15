#include "tarv/phone/stored_device.hpp"

namespace tarv::phone {

const json::RecordDescriptor& json_record(json::Tag<StoredPush>) {
  static const auto d = json::Record<StoredPush>("StoredPush")
                            .field("token", &StoredPush::token)
                            .field("env", &StoredPush::env)
                            .field("updated_ms", &StoredPush::updated_ms)
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<StoredDevice>) {
  using D = StoredDevice;
  static const auto d = json::Record<D>("StoredDevice")
                            .field("device", &D::device)
                            .field("name", &D::name)
                            .field("paired_ms", &D::paired_ms)
                            .field("last_seen_ms", &D::last_seen_ms, json::if_present)
                            .field("can_input", &D::can_input, json::defaulted)
                            .field("push", &D::push, json::if_present)
                            .field("push_error", &D::push_error, json::if_present)
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<Stored>) {
  static const auto d = json::Record<Stored>("Stored").field("devices", &Stored::devices).build();
  return d;
}

protocol::RemoteDevice StoredDevice::public_record(bool connected) const {
  protocol::RemoteDevice r;
  r.device = device;
  r.name = name;
  r.paired_ms = paired_ms;
  r.last_seen_ms = last_seen_ms;
  r.connected = connected;
  r.can_input = can_input;
  r.push_registered = push.has_value();
  if (push) r.push_env = push->env;
  r.push_error = push_error;
  return r;
}

}  // namespace tarv::phone
