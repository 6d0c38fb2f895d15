#include "compositing.hpp"

#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <string>

namespace tarv::ui {
namespace {

bool x11_compositing() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return false;
  xcb_connection_t* c = x11->connection();
  // The compositor of the default screen owns its selection.
  const char* display = std::getenv("DISPLAY");
  int screen = 0;
  if (display) {
    std::string d(display);
    if (auto dot = d.rfind('.'); dot != std::string::npos && dot > d.rfind(':'))
      screen = std::atoi(d.c_str() + dot + 1);
  }
  const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, name.size(), name.c_str()), nullptr),
      &std::free);
  if (!atom) return false;
  std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr),
      &std::free);
  return owner && owner->owner != XCB_NONE;
}

}  // namespace

bool compositing_available() {
  if (!qGuiApp) return false;
  const QString platform = QGuiApplication::platformName();
  if (platform.startsWith("wayland")) return true;
  if (platform == "xcb") return x11_compositing();
  return false;
}

}  // namespace tarv::ui
