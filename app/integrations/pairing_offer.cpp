/*
 * Turns an offer from the service into one that carries its QR code and PNG, both made up front,
 * and measures how long it stays usable. If either step fails there is no offer at all, so a
 * holder never meets a missing picture.
 */
#include "integrations/pairing_offer.hpp"

#include <chrono>

namespace tarv::app::integrations {

std::optional<PairingOffer> make_pairing_offer(protocol::RemoteOffer offer) {
  auto code = encode_qr(offer.uri);
  if (!code) return std::nullopt;
  auto png = qr_png(*code);
  if (!png) return std::nullopt;
  return PairingOffer{std::move(offer), std::move(*code), std::move(*png), false};
}

std::int64_t wall_clock_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

double offer_time_left(const PairingOffer& offer, std::int64_t now_ms) {
  // An offer ending exactly now has lapsed, in step with valid_at.
  if (offer.expired || offer.offer.expires_ms <= now_ms) return 0;
  // Subtracting only after the comparison: no overflow for any pair.
  return static_cast<double>(static_cast<std::uint64_t>(offer.offer.expires_ms) -
                             static_cast<std::uint64_t>(now_ms));
}

}  // namespace tarv::app::integrations
