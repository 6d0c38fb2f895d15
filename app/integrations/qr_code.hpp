#pragma once
// The QR code of a phone pairing offer: the modules libqrencode chooses
// for the offer's text, and the element that paints them as sharp squares
// at whatever size and scale the window has, on a white field with the
// four-module quiet zone readers need. The text is a one-time credential:
// it is encoded here and never written anywhere else.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/ui/element.hpp"

namespace tarv::app::integrations {

struct QrCode {
  int size = 0;            // modules per side
  std::vector<bool> dark;  // row by row
  bool at(int x, int y) const { return dark[static_cast<std::size_t>(y * size + x)]; }
};

inline constexpr int qr_quiet_zone = 4;

// Error correction level M, the segment modes chosen along the text, the
// smallest version that holds it; none when the text cannot be
// encoded (too long, out of memory).
std::optional<QrCode> encode_qr(std::string_view text);

// The code drawn `side` px square (quiet zone included); each module is
// a whole number of device pixels, the rest of the side is white margin.
ui::Element qr_element(QrCode code, float side);

// The code as 8-bit grey pixels, `module` pixels per module, quiet zone
// included; row by row, 0 dark and 255 light.
std::vector<unsigned char> qr_pixels(const QrCode& code, int module, int& width);

// The code as a PNG image: 8-bit grey, 8 px per module and the quiet zone,
// 8 x N + 64 px square; none when encoding fails.
std::optional<std::string> qr_png(const QrCode& code);

}  // namespace tarv::app::integrations
