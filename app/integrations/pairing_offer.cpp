#include "integrations/pairing_offer.hpp"

#include <algorithm>
#include <chrono>

namespace tarv::app::integrations {

std::optional<PairingOffer> make_pairing_offer(protocol::RemoteOffer offer) {
  auto code = encode_qr(offer.uri);
  if (!code) return std::nullopt;
  return PairingOffer{std::move(offer), std::move(*code), false};
}

std::int64_t wall_clock_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::int64_t ms_until_expiry(const PairingOffer& offer, std::int64_t now_ms) {
  constexpr std::int64_t day = 24 * 60 * 60 * 1000;
  if (offer.expired || offer.offer.expires_ms <= now_ms) return 0;
  // Subtracting only after the comparison: no overflow for any pair.
  const auto left =
      static_cast<std::uint64_t>(offer.offer.expires_ms) - static_cast<std::uint64_t>(now_ms);
  return static_cast<std::int64_t>(std::min<std::uint64_t>(left, day));
}

}  // namespace tarv::app::integrations
