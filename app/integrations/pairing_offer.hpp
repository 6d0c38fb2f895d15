#pragma once
// A pairing offer as the phone section keeps it: the service's offer, its
// QR code made once when the offer arrives, and whether its expiry timer
// has fired. The offer's link is a one-time credential: it reaches the user
// only as the code and through the copy button, never as text in the
// window, a status line, a detail text or a log.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "integrations/qr_code.hpp"
#include "tarv/protocol/phone_link.hpp"

namespace tarv::app::integrations {

inline constexpr std::string_view offer_title_text = "用 TARV 手机 App 扫这个码";
inline constexpr std::string_view offer_privacy_text =
    "内容经中转服务器转发，但是加密的，服务器看不到；配对后可在手机上查看并输入。";
inline constexpr std::string_view qr_copied_text =
    "已复制配对二维码图片：在手机上扫它，和扫屏幕上的码一样；它也只能用一次。";
inline constexpr std::string_view offer_expired_text =
    "这个配对码已过期，不能再用来配对；要配对新手机，请再点「配对新手机…」。";

struct PairingOffer {
  protocol::RemoteOffer offer;
  QrCode code;
  // The code as a PNG image, offered to copy for a phone that scans from
  // a picture.
  std::string png;
  // Set when the expiry time has come on the window's clock; from then on
  // the code is drawn as expired whatever the wall clock says.
  bool expired = false;

  bool valid_at(std::int64_t now_ms) const { return !expired && now_ms < offer.expires_ms; }
};

// The offer with its code; none when the link does not fit a QR code.
std::optional<PairingOffer> make_pairing_offer(protocol::RemoteOffer offer);

// Milliseconds since the epoch, by the wall clock.
std::int64_t wall_clock_ms();

// How long the offer stays valid from `now_ms` in milliseconds: 0 once it
// lapsed (or its timer fired); exact for any pair of times.
double offer_time_left(const PairingOffer& offer, std::int64_t now_ms);

}  // namespace tarv::app::integrations
