#include "tarv/remote/hello.hpp"

#include "tarv/remote/base64.hpp"

namespace tarv::remote {

const json::RecordDescriptor& json_record(json::Tag<HostHello>) {
  static const auto d = json::Record<HostHello>("HostHello")
                            .field("v", &HostHello::v)
                            .field("epk", &HostHello::epk)
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<PhoneHello>) {
  static const auto d = json::Record<PhoneHello>("PhoneHello")
                            .field("v", &PhoneHello::v)
                            .field("dpk", &PhoneHello::dpk)
                            .field("epk", &PhoneHello::epk)
                            .build();
  return d;
}

HostHello host_hello(const PublicKey& ephemeral_public) {
  return HostHello{.v = 1, .epk = b64(ephemeral_public)};
}

std::string write_host_hello(const HostHello& hello) { return json::to_text(hello); }

json::Result<PhoneHello> read_phone_hello(std::string_view bytes) {
  return json::from_bytes<PhoneHello>(bytes);
}

}  // namespace tarv::remote
