#pragma once
// A window's backing store on X that the painting never waits on: frames
// are painted into shared-memory images and put on the window with MIT-SHM.
// Two images take turns, and an image is painted again only once the server
// has said it finished reading it, so painting a frame costs no round trip.

#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QRegion>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class QPainter;
class QWindow;
struct xcb_connection_t;

namespace tarv::ui {

class ShmStore final : public QAbstractNativeEventFilter {
 public:
  // Paints one box of the frame, in the window's (logical) coordinates.
  using PaintBox = std::function<void(QPainter&, const QRectF&)>;

  // The store of a shown window, or null where the platform is not X, the
  // server shares no memory with us or its pixels are not 32-bit RGB.
  static std::unique_ptr<ShmStore> create(QWindow& window);
  ~ShmStore() override;
  ShmStore(const ShmStore&) = delete;
  ShmStore& operator=(const ShmStore&) = delete;

  // Paints `damage` (logical coordinates) into a free image with `paint`
  // and puts it and `show` on the window. An image that does not hold the
  // last frame yet catches up first; one of a new size is painted whole.
  // False when the server refused new images (the caller falls back).
  bool paint(const QRegion& damage, const QRegion& show, const PaintBox& paint);

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  struct Image {
    std::uint32_t seg = 0;  // the server's name of the segment, 0 when none
    int id = -1;
    unsigned char* data = nullptr;
    std::size_t capacity = 0;  // bytes
    QImage image;
    bool busy = false;               // put, and the server has not said it is done reading
    std::uint32_t put_sequence = 0;  // the request that put it last
    QRegion stale;                   // device pixels where it lags the last frame
  };

  ShmStore(QWindow& window, xcb_connection_t* c, std::uint8_t depth, QImage::Format format,
           std::uint8_t completion_event);
  bool allocate(QSize device);
  void release(Image& im);
  int free_image();
  void put(Image& im, const QRegion& device);
  void answer_sync_request();
  QRect device_rect(const QRectF& logical) const;

  QWindow& window_;
  xcb_connection_t* c_;
  std::uint32_t xid_;
  std::uint32_t gc_ = 0;
  std::uint8_t depth_;
  QImage::Format format_;
  std::uint8_t completion_event_;
  qreal dpr_ = 1;
  QSize device_size_;
  std::array<Image, 2> images_;
  int latest_ = -1;  // the image that holds the last frame put
  // The window manager's resize handshake: after a resize it waits for the
  // counter to reach the value it sent, which says the new size is painted.
  std::uint32_t sync_counter_ = 0;
  std::uint32_t sync_request_atom_ = 0;
  std::int64_t sync_value_ = 0;
  bool sync_asked_ = false;
  bool sync_configured_ = false;
};

}  // namespace tarv::ui
