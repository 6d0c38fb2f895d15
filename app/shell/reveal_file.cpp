/*
 * Sends ShowItems and waits for the file manager's answer, so success here means the call was
 * answered; any other outcome opens the containing folder instead. Nothing checks beforehand that
 * the name is registered, which lets the bus start an activatable file manager for the call.
 */
#include "shell/reveal_file.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QUrl>
#include <filesystem>

#include "tarv/platform/open_with_system.hpp"

namespace tarv::platform {

std::expected<void, std::string> reveal_file(const std::string& path) {
  auto bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    auto call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1",
                                               "/org/freedesktop/FileManager1",
                                               "org.freedesktop.FileManager1", "ShowItems");
    const QString uri = QUrl::fromLocalFile(QString::fromStdString(path)).toString();
    call << QStringList{uri} << QString();
    // The limit is 2000 ms. A timeout or an absent service comes back as an error message rather
    // than a ReplyMessage, so both fall through to the folder.
    const auto reply = bus.call(call, QDBus::Block, 2000);
    if (reply.type() == QDBusMessage::ReplyMessage) return {};
  }
  // No file manager answers on the bus: open the folder that holds it.
  return open_with_system(std::filesystem::path(path).parent_path().string());
}

}  // namespace tarv::platform
