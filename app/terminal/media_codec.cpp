/*
 * Moves pictures between the plain Picture struct and QImage to decode, scale and encode them.
 * Decoding and scaling end in to_picture, which copies the pixels out, so the results own their
 * memory. Scaling and encoding read the caller's pixels in place, through a QImage that must not
 * outlive the call. The codec keeps no state between calls, and a failed decode or encode comes
 * back as nullopt.
 */
#include "terminal/media_codec.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <cstring>

namespace tarv::app::terminal::media {
namespace {

// In MiB, the unit setAllocationLimit takes. At 4 bytes a pixel, 256 MiB is 8192 x 8192 pixels.
constexpr int kAllocationLimitMiB = 256;

const char* qt_format(ImageFormat f) {
  switch (f) {
    case ImageFormat::Png: return "png";
    case ImageFormat::Jpeg: return "jpeg";
    case ImageFormat::Webp: return "webp";
    case ImageFormat::Gif: return "gif";
    case ImageFormat::Bmp: return "bmp";
    case ImageFormat::Ico: return "ico";
    case ImageFormat::Svg:
    case ImageFormat::Tiff: return nullptr;  // left to the reader's guess
  }
  return nullptr;
}

Picture to_picture(const QImage& image) {
  // Fixes the byte order as R, G, B, A with unmultiplied alpha, whatever format the reader or the
  // scaler produced.
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  Picture p;
  p.width = static_cast<std::uint32_t>(rgba.width());
  p.height = static_cast<std::uint32_t>(rgba.height());
  const std::size_t row = std::size_t(p.width) * 4;
  p.rgba.resize(row * p.height);
  for (int y = 0; y < rgba.height(); ++y)
    std::memcpy(p.rgba.data() + row * std::size_t(y), rgba.constScanLine(y), row);
  return p;
}

// A view of the picture's pixels (no copy); the picture must outlive it.
QImage view_of(const Picture& p) {
  return QImage(p.rgba.data(), int(p.width), int(p.height), qsizetype(p.width) * 4,
                QImage::Format_RGBA8888);
}

std::optional<std::string> encode(const QImage& image, const char* format, int quality) {
  QByteArray out;
  QBuffer buffer(&out);
  if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
  QImageWriter writer(&buffer, format);
  writer.setQuality(quality);
  if (!writer.write(image)) return std::nullopt;
  return std::string(out.constData(), std::size_t(out.size()));
}

class QtImageCodec final : public ImageCodec {
 public:
  std::optional<Picture> decode(std::string_view bytes, std::optional<ImageFormat> f) override {
    // Wraps the bytes without copying them, so they must stay alive until the read below is done.
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    const char* name = f ? qt_format(*f) : nullptr;
    // Svg and Tiff have no name in qt_format, so asking for them by format fails here and no guess
    // is tried.
    if (f && !name) return std::nullopt;
    QImageReader reader(&buffer, name ? QByteArray(name) : QByteArray());
    reader.setDecideFormatFromContent(!f);
    reader.setAllocationLimit(kAllocationLimitMiB);
    // A guess never takes a drawing for a picture: SVG stays unrecognised.
    if (!f && reader.format().startsWith("svg")) return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull()) return std::nullopt;
    return to_picture(image);
  }

  Picture resize(const Picture& p, std::uint32_t w, std::uint32_t h) override {
    if (p.width == 0 || p.height == 0) return p;
    return to_picture(
        view_of(p).scaled(int(w), int(h), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  }

  std::optional<std::string> encode_png(const Picture& p) override {
    return encode(view_of(p), "png", -1);
  }

  std::optional<std::string> encode_jpeg(std::uint32_t w, std::uint32_t h,
                                         const std::vector<std::uint8_t>& rgb,
                                         int quality) override {
    // QImage takes the raw pointer as it is, so a short buffer would be read past its end: 100 x
    // 50 needs 15000 bytes.
    if (rgb.size() < std::size_t(w) * h * 3) return std::nullopt;
    // The stride is given because QImage otherwise expects lines aligned to 4 bytes: at width 5 a
    // line here has 15 bytes, not 16.
    const QImage image(rgb.data(), int(w), int(h), qsizetype(w) * 3, QImage::Format_RGB888);
    return encode(image, "jpeg", quality);
  }
};

}  // namespace

std::unique_ptr<ImageCodec> qt_image_codec() { return std::make_unique<QtImageCodec>(); }

}  // namespace tarv::app::terminal::media
