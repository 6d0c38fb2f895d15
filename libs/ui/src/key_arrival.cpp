#include "key_arrival.hpp"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>

namespace tarv::ui {

std::unique_ptr<KeyArrival> KeyArrival::install(std::function<void(std::string_view)> stage) {
  if (!qGuiApp || QGuiApplication::platformName() != "xcb") return nullptr;
  std::unique_ptr<KeyArrival> filter(new KeyArrival(std::move(stage)));
  QCoreApplication::instance()->installNativeEventFilter(filter.get());
  return filter;
}

KeyArrival::~KeyArrival() {
  if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

bool KeyArrival::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t") return false;
  const auto* ev = static_cast<const xcb_generic_event_t*>(message);
  if ((ev->response_type & 0x7f) == XCB_KEY_PRESS) stage_("window.x_event");
  return false;
}

}  // namespace tarv::ui
