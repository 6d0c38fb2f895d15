/*
 * Asks up to three sources in turn how long the user has been idle and returns the first answer in
 * whole seconds. Two are D-Bus calls, the third is an X server extension. Each helper gives none
 * when its source is absent or fails, which sends idle_seconds() on to the next. The calls block,
 * so a caller may wait up to two seconds for each bus reply.
 */
#include "shell/idle_time.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <cstdlib>
#include <memory>

// After Qt: Xlib defines macros (Bool, Status) that Qt's headers refuse.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace tarv::platform {
namespace {

QDBusConnection session_bus(const std::string& address) {
  return address.empty()
             ? QDBusConnection::sessionBus()
             : QDBusConnection::connectToBus(QString::fromStdString(address), "tarv-idle-time");
}

std::optional<std::uint64_t> from_screen_saver_service(const std::string& address) {
  auto bus = session_bus(address);
  if (!bus.isConnected()) return std::nullopt;
  auto call =
      QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                     "org.freedesktop.ScreenSaver", "GetSessionIdleTime");
  // The timeout is in milliseconds; an error or a reply of another type makes the reply invalid.
  QDBusReply<uint> reply = bus.call(call, QDBus::Block, 2000);
  if (!reply.isValid()) return std::nullopt;
  // Rounded down: a reply of 59999 becomes 59.
  return std::uint64_t(reply.value()) / 1000;
}

// GNOME answers the freedesktop call with an error on Wayland; its
// compositor keeps the idle time itself.
std::optional<std::uint64_t> from_mutter(const std::string& address) {
  auto bus = session_bus(address);
  if (!bus.isConnected()) return std::nullopt;
  auto call = QDBusMessage::createMethodCall("org.gnome.Mutter.IdleMonitor",
                                             "/org/gnome/Mutter/IdleMonitor/Core",
                                             "org.gnome.Mutter.IdleMonitor", "GetIdletime");
  QDBusReply<qulonglong> reply = bus.call(call, QDBus::Block, 2000);
  if (!reply.isValid()) return std::nullopt;
  return std::uint64_t(reply.value()) / 1000;
}

std::optional<std::uint64_t> from_x_server() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return std::nullopt;
  // Opened anew for each query; the deleter closes it on every return below and is not run for a
  // null display.
  std::unique_ptr<::Display, int (*)(::Display*)> display(XOpenDisplay(name), XCloseDisplay);
  if (!display) return std::nullopt;
  int event_base = 0, error_base = 0;
  if (!XScreenSaverQueryExtension(display.get(), &event_base, &error_base)) return std::nullopt;
  std::unique_ptr<XScreenSaverInfo, int (*)(void*)> info(XScreenSaverAllocInfo(), XFree);
  if (!info || !XScreenSaverQueryInfo(display.get(), DefaultRootWindow(display.get()), info.get()))
    return std::nullopt;
  return std::uint64_t(info->idle) / 1000;
}

}  // namespace

std::optional<std::uint64_t> idle_seconds(const std::string& bus_address) {
  // The optional is tested, not the number, so an idle time of 0 is an answer and ends the search
  // here.
  if (auto s = from_screen_saver_service(bus_address)) return s;
  if (auto s = from_mutter(bus_address)) return s;
  if (!bus_address.empty()) return std::nullopt;  // a test's own bus: no X fallback
  return from_x_server();
}

}  // namespace tarv::platform
