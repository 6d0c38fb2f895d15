/*
 * Encodes text into a grid of dark and light modules, then renders that grid either as grey pixels
 * for a PNG or as quads painted in the window. Both renderings add the quiet zone themselves,
 * since QrCode holds only the modules. Positions are therefore shifted by qr_quiet_zone in each of
 * them.
 */
#include "integrations/qr_code.hpp"

#include <qrencode.h>

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "tarv/ui/paint.hpp"
#include "tarv/ui/window.hpp"

namespace tarv::app::integrations {

namespace {

// Lets unique_ptr release the library's allocation with the library's own function on every return
// path.
struct FreeCode {
  void operator()(QRcode* c) const { QRcode_free(c); }
};

}  // namespace

std::optional<QrCode> encode_qr(std::string_view text) {
  const std::string data(text);
  // Segment modes chosen along the text (digits, upper-case letters and
  // bytes each where they are shortest) give the smallest version, so the
  // code stays easy to scan. A NUL would end the string for that reader:
  // such a text goes as bytes.
  std::unique_ptr<QRcode, FreeCode> code(
      data.find('\0') == std::string::npos
          ? QRcode_encodeString(data.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1)
          : QRcode_encodeData(static_cast<int>(data.size()),
                              reinterpret_cast<const unsigned char*>(data.data()), 0,
                              QR_ECLEVEL_M));
  if (!code) return std::nullopt;
  QrCode out;
  out.size = code->width;
  out.dark.resize(static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width));
  // Only the lowest bit of a libqrencode byte is the colour; the higher bits describe the module's
  // role and must be masked off.
  for (std::size_t i = 0; i < out.dark.size(); ++i) out.dark[i] = (code->data[i] & 1) != 0;
  return out;
}

std::vector<unsigned char> qr_pixels(const QrCode& code, int module, int& width) {
  // A 21-module code at 8 pixels per module is (21 + 8) * 8 = 232 pixels wide.
  width = (code.size + 2 * qr_quiet_zone) * module;
  std::vector<unsigned char> px(static_cast<std::size_t>(width) * static_cast<std::size_t>(width),
                                255);
  for (int y = 0; y < code.size; ++y)
    for (int x = 0; x < code.size; ++x) {
      if (!code.at(x, y)) continue;
      for (int dy = 0; dy < module; ++dy)
        for (int dx = 0; dx < module; ++dx) {
          // At 8 pixels per module, module row 0 starts at pixel row 32, just below the quiet
          // zone.
          const int row = (y + qr_quiet_zone) * module + dy;
          const int col = (x + qr_quiet_zone) * module + dx;
          px[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
             static_cast<std::size_t>(col)] = 0;
        }
    }
  return px;
}

std::optional<std::string> qr_png(const QrCode& code) {
  int width = 0;
  const auto px = qr_pixels(code, 8, width);
  if (width <= 0) return std::nullopt;
  QImage image(width, width, QImage::Format_Grayscale8);
  if (image.isNull()) return std::nullopt;
  // QImage aligns each scan line to 32 bits while px is packed tightly, so rows are copied one at
  // a time.
  for (int y = 0; y < width; ++y)
    std::copy_n(px.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width), width,
                image.scanLine(y));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return std::nullopt;
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

ui::Element qr_element(QrCode code, float side) {
  // Painting happens after this function has returned, so the painter co-owns the code; copying
  // the callback then does not copy the modules.
  auto shared = std::make_shared<const QrCode>(std::move(code));
  return ui::canvas(
             [](ui::Bounds, ui::Window&) {},
             [shared](ui::Bounds b, ui::PaintContext& paint, ui::Window& w) {
               paint.quad(b, ui::white());
               const int modules = shared->size + 2 * qr_quiet_zone;
               // Tested after the white fill: an empty code leaves a blank white square.
               if (shared->size == 0) return;
               // Whole device pixels per module keep every edge
               // sharp; what is left over is centred as margin.
               const float scale = w.scale();
               // For side 200 at scale 1.5 and 33 modules, 300 / 33 rounds down to 9 device
               // pixels, so m is 6 and the code covers 198.
               const float device =
                   std::floor(std::min(b.width, b.height) * scale / static_cast<float>(modules));
               // Below one device pixel per module nothing readable can be drawn, so the field
               // stays white.
               if (device < 1) return;
               const float m = device / scale;
               // The margin is rounded in device pixels, then scaled back: 1 * 1.5 = 1.5 becomes 2
               // device pixels, which keeps edges on the pixel grid.
               const float x0 =
                   b.x +
                   std::round((b.width - m * static_cast<float>(modules)) / 2 * scale) / scale;
               const float y0 =
                   b.y +
                   std::round((b.height - m * static_cast<float>(modules)) / 2 * scale) / scale;
               for (int y = 0; y < shared->size; ++y)
                 for (int x = 0; x < shared->size; ++x)
                   if (shared->at(x, y))
                     paint.quad({x0 + static_cast<float>(x + qr_quiet_zone) * m,
                                 y0 + static_cast<float>(y + qr_quiet_zone) * m, m, m},
                                ui::black());
             })
      .size(ui::px(side))
      .flex_shrink_0();
}

}  // namespace tarv::app::integrations
