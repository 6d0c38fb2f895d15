// The first messages a phone sends, straight from untrusted bytes: its
// hello in clear, then its opened first message naming itself and perhaps
// a pairing code; and an outbox document as the notification driver reads
// it. None may crash or trip a sanitizer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tarv/phone/delivery.hpp"
#include "tarv/protocol/phone_auth.hpp"
#include "tarv/remote/base64.hpp"
#include "tarv/remote/hello.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto hello = tarv::remote::read_phone_hello(bytes)) {
    (void)tarv::remote::unb64(hello->dpk);
    (void)tarv::remote::unb64(hello->epk);
  }
  (void)tarv::protocol::read_phone_auth(bytes);
  if (auto d = tarv::json::from_bytes<tarv::phone::Delivery>(bytes)) {
    if (tarv::phone::validate_delivery(*d)) {
      (void)tarv::phone::escape_markup(tarv::phone::with_detail(*d, true).body);
    }
  }
  return 0;
}
