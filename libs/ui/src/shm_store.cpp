#include "shm_store.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/sync.h>
#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tarv::ui {

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T* r) {
  return Reply<T>(r, &std::free);
}

std::uint32_t intern(xcb_connection_t* c, std::string_view name) {
  auto r = reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 1, std::uint16_t(name.size()), name.data()), nullptr));
  return r ? r->atom : XCB_NONE;
}

// Whether the window's pixels are 32-bit little-endian xRGB/ARGB, the
// layout of Qt's 32-bit image formats, so frames go out without conversion.
bool plain_32_bit_rgb(xcb_connection_t* c, xcb_visualid_t visual, std::uint8_t depth) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST ||
      QSysInfo::ByteOrder != QSysInfo::LittleEndian)
    return false;
  bool pixels_32 = false;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    if (f.data->depth == depth) pixels_32 = f.data->bits_per_pixel == 32;
  if (!pixels_32) return false;
  for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
    for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
        if (v.data->visual_id == visual)
          return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000 &&
                 v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff;
  return false;
}

// Whether `a` is at or after `b` in the connection's (wrapping) count of requests.
bool at_or_after(std::uint32_t a, std::uint32_t b) { return std::int32_t(a - b) >= 0; }

}  // namespace

std::unique_ptr<ShmStore> ShmStore::create(QWindow& window) {
  if (!qGuiApp || QGuiApplication::platformName() != "xcb") return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return nullptr;
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
  if (!shm || !shm->present) return nullptr;
  if (!reply(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr))) return nullptr;
  const auto xid = xcb_window_t(window.winId());
  auto geometry = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, xid), nullptr));
  auto attributes =
      reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xid), nullptr));
  if (!geometry || !attributes) return nullptr;
  const std::uint8_t depth = geometry->depth;
  QImage::Format format = depth == 24   ? QImage::Format_RGB32
                          : depth == 32 ? QImage::Format_ARGB32_Premultiplied
                                        : QImage::Format_Invalid;
  if (format == QImage::Format_Invalid || !plain_32_bit_rgb(c, attributes->visual, depth))
    return nullptr;
  std::unique_ptr<ShmStore> store(
      new ShmStore(window, c, depth, format, std::uint8_t(shm->first_event + XCB_SHM_COMPLETION)));
  // A server that cannot attach our memory (another machine's) says so now.
  store->dpr_ = window.devicePixelRatio();
  const QSize device = window.size() * store->dpr_;
  if (!store->allocate(device.isEmpty() ? QSize(1, 1) : device)) return nullptr;
  return store;
}

ShmStore::ShmStore(QWindow& window, xcb_connection_t* c, std::uint8_t depth, QImage::Format format,
                   std::uint8_t completion_event)
    : window_(window),
      c_(c),
      xid_(xcb_window_t(window.winId())),
      depth_(depth),
      format_(format),
      completion_event_(completion_event) {
  gc_ = xcb_generate_id(c_);
  const std::uint32_t no_exposures = 0;
  xcb_create_gc(c_, gc_, xid_, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);
  // The platform names the counter it created for the window manager's
  // resize handshake on the window; its answer is the painting's to give.
  sync_request_atom_ = intern(c_, "_NET_WM_SYNC_REQUEST");
  if (const std::uint32_t counter = intern(c_, "_NET_WM_SYNC_REQUEST_COUNTER");
      counter != XCB_NONE && sync_request_atom_ != XCB_NONE) {
    auto prop = reply(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, xid_, counter, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (prop && prop->format == 32 && xcb_get_property_value_length(prop.get()) == 4)
      std::memcpy(&sync_counter_, xcb_get_property_value(prop.get()), 4);
  }
  QCoreApplication::instance()->installNativeEventFilter(this);
}

ShmStore::~ShmStore() {
  if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
  for (Image& im : images_) release(im);
  xcb_free_gc(c_, gc_);
  xcb_flush(c_);
}

void ShmStore::release(Image& im) {
  // The server drops the segment after the puts sent before; our mapping
  // is ours alone.
  if (im.seg) xcb_shm_detach(c_, im.seg);
  if (im.data) shmdt(im.data);
  im = Image{};
}

bool ShmStore::allocate(QSize device) {
  const auto stride = std::size_t(device.width()) * 4;
  const std::size_t bytes = stride * std::size_t(device.height());
  latest_ = -1;
  for (Image& im : images_) {
    // A smaller frame fits in the memory of a larger one.
    if (im.seg && im.capacity >= bytes) {
      im.image = QImage(im.data, device.width(), device.height(), qsizetype(stride), format_);
      im.image.setDevicePixelRatio(dpr_);
      im.stale = QRect(QPoint(), device);
      continue;
    }
    release(im);
    im.id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (im.id < 0) return false;
    void* at = shmat(im.id, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) {
      shmctl(im.id, IPC_RMID, nullptr);
      im = Image{};
      return false;
    }
    im.data = static_cast<unsigned char*>(at);
    im.capacity = bytes;
    im.seg = xcb_generate_id(c_);
    auto error = reply(xcb_request_check(c_, xcb_shm_attach_checked(c_, im.seg, im.id, 1)));
    // Both sides hold it now (or the server never will): it goes when the
    // last one lets go, even if this process dies.
    shmctl(im.id, IPC_RMID, nullptr);
    if (error) {
      im.seg = 0;
      release(im);
      return false;
    }
    im.image = QImage(im.data, device.width(), device.height(), qsizetype(stride), format_);
    im.image.setDevicePixelRatio(dpr_);
    im.stale = QRect(QPoint(), device);
  }
  device_size_ = device;
  return true;
}

int ShmStore::free_image() {
  // The image on show first: it needs no catching up.
  if (latest_ >= 0 && !images_[std::size_t(latest_)].busy) return latest_;
  for (int i = 0; i < int(images_.size()); ++i)
    if (i != latest_ && !images_[std::size_t(i)].busy) return i;
  // Both are still read (frames faster than the server answers): the
  // answer to any request comes after the puts sent before it are done.
  reply(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  for (Image& im : images_) im.busy = false;
  return latest_ >= 0 ? latest_ : 0;
}

QRect ShmStore::device_rect(const QRectF& r) const {
  const int x0 = int(std::floor(r.left() * dpr_)), y0 = int(std::floor(r.top() * dpr_));
  const int x1 = int(std::ceil(r.right() * dpr_)), y1 = int(std::ceil(r.bottom() * dpr_));
  return QRect(x0, y0, x1 - x0, y1 - y0) & QRect(QPoint(), device_size_);
}

bool ShmStore::paint(const QRegion& damage, const QRegion& show, const PaintBox& paint_box) {
  const qreal dpr = window_.devicePixelRatio();
  const QSize device = window_.size() * dpr;
  if (device.isEmpty()) return true;
  if (dpr != dpr_) {
    dpr_ = dpr;
    device_size_ = QSize();
  }
  if (device != device_size_ && !allocate(device)) return false;
  const int at = free_image();
  Image& im = images_[std::size_t(at)];
  QRegion painted;
  for (const QRect& r : damage) painted += device_rect(r);
  if (!im.stale.isEmpty()) {
    if (latest_ >= 0 && latest_ != at) {
      // Catch up with the last frame by copying what changed since.
      const Image& last = images_[std::size_t(latest_)];
      const auto stride = std::size_t(last.image.bytesPerLine());
      for (const QRect& r : im.stale)
        for (int y = r.top(); y <= r.bottom(); ++y)
          std::memcpy(im.data + std::size_t(y) * stride + std::size_t(r.left()) * 4,
                      last.data + std::size_t(y) * stride + std::size_t(r.left()) * 4,
                      std::size_t(r.width()) * 4);
    } else {
      painted += im.stale;  // nothing to copy from: paint it
    }
    im.stale = QRegion();
  }
  {
    QPainter p(&im.image);
    for (const QRect& r : painted)
      paint_box(p, QRectF(r.x() / dpr_, r.y() / dpr_, r.width() / dpr_, r.height() / dpr_));
  }
  for (Image& other : images_)
    if (&other != &im) other.stale += painted;
  latest_ = at;
  QRegion shown = painted;
  for (const QRect& r : show) shown += device_rect(r);
  put(im, shown);
  return true;
}

void ShmStore::put(Image& im, const QRegion& device) {
  const QRegion region = device & QRect(QPoint(), device_size_);
  const int count = region.rectCount();
  int n = 0;
  for (const QRect& r : region) {
    // Only the last put asks for the completion: the server reads in order.
    const bool last = ++n == count;
    const xcb_void_cookie_t cookie = xcb_shm_put_image(
        c_, xid_, gc_, std::uint16_t(device_size_.width()), std::uint16_t(device_size_.height()),
        std::uint16_t(r.x()), std::uint16_t(r.y()), std::uint16_t(r.width()),
        std::uint16_t(r.height()), std::int16_t(r.x()), std::int16_t(r.y()), depth_,
        XCB_IMAGE_FORMAT_Z_PIXMAP, last ? 1 : 0, im.seg, 0);
    if (last) {
      im.busy = true;
      im.put_sequence = cookie.sequence;
    }
  }
  answer_sync_request();
  xcb_flush(c_);
}

void ShmStore::answer_sync_request() {
  if (!sync_counter_ || !sync_configured_) return;
  xcb_sync_int64_t value{std::int32_t(sync_value_ >> 32), std::uint32_t(sync_value_)};
  xcb_sync_set_counter(c_, sync_counter_, value);
  sync_asked_ = sync_configured_ = false;
}

bool ShmStore::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t") return false;
  auto* ev = static_cast<xcb_generic_event_t*>(message);
  const std::uint8_t kind = ev->response_type & 0x7f;
  if (kind == completion_event_) {
    auto* done = reinterpret_cast<xcb_shm_completion_event_t*>(ev);
    bool ours = false;
    for (Image& im : images_) {
      if (!im.seg || done->shmseg != im.seg) continue;
      ours = true;
      // A completion of an earlier put says nothing of the last one.
      if (at_or_after(ev->full_sequence, im.put_sequence)) im.busy = false;
    }
    return ours;
  }
  if (kind == XCB_CLIENT_MESSAGE && sync_counter_) {
    auto* m = reinterpret_cast<xcb_client_message_event_t*>(ev);
    if (m->window == xid_ && m->format == 32 && m->data.data32[0] == sync_request_atom_) {
      sync_value_ =
          std::int64_t((std::uint64_t(m->data.data32[3]) << 32) | std::uint64_t(m->data.data32[2]));
      sync_asked_ = true;
      sync_configured_ = false;
    }
  } else if (kind == XCB_CONFIGURE_NOTIFY && sync_asked_) {
    auto* m = reinterpret_cast<xcb_configure_notify_event_t*>(ev);
    if (m->window == xid_) sync_configured_ = true;
  }
  return false;
}

}  // namespace tarv::ui
