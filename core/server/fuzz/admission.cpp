// Feeds arbitrary bytes through the admission of a channel-0 request, as a
// connection handler would, greeted or not, local or phone; and through the
// diagnostic text cut.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "../src/rpc/admission.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  const std::string_view payload(reinterpret_cast<const char*>(data + 1), size - 1);
  tarv::server::Caller caller;
  if (flags & 2)
    caller = tarv::server::Caller{tarv::server::Caller::Kind::phone, "device", (flags & 4) != 0};
  auto admitted = tarv::server::admit(payload, (flags & 1) != 0, caller);
  if (auto* refusal = std::get_if<tarv::protocol::EnvelopeRefusal>(&admitted)) {
    if (refusal->message.empty()) __builtin_trap();
  } else {
    const auto& request = std::get<tarv::server::Admitted>(admitted).request;
    if (request.method.empty() || request.method.size() > 128) __builtin_trap();
  }
  auto cut = tarv::server::diagnostic_text(payload);
  if (cut.text.size() > payload.size()) __builtin_trap();
  return 0;
}
