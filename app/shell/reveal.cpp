/*
 * Asks the file manager on the session bus to show a path, and opens the parent folder through
 * open_with_system when that request cannot be sent. A successful return from the bus route means
 * the message was queued, not that a window appeared.
 */
#include "shell/reveal.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QUrl>
#include <filesystem>

#include "tarv/platform/open_with_system.hpp"

namespace tarv::platform {

namespace {

constexpr auto service = "org.freedesktop.FileManager1";

bool show_items(const std::string& path) {
  auto bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  // Sees names that have an owner now, so a file manager the bus could start but that is not
  // running leads to the fallback.
  if (!bus.interface()->isServiceRegistered(service)) return false;
  auto call = QDBusMessage::createMethodCall(service, "/org/freedesktop/FileManager1",
                                             "org.freedesktop.FileManager1", "ShowItems");
  const auto uri = QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded);
  call << QStringList{uri} << QString();
  // The file manager opens its window in its own time; nothing waits.
  return bus.send(call);
}

}  // namespace

std::expected<void, std::string> reveal_in_file_manager(const std::string& path) {
  if (show_items(path)) return {};
  // A bare name such as notes.txt has an empty parent, and then the path itself is opened.
  auto parent = std::filesystem::path(path).parent_path();
  return open_with_system(parent.empty() ? path : parent.string());
}

}  // namespace tarv::platform
