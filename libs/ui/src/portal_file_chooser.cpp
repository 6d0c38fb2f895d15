#include "portal_file_chooser.hpp"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>

namespace tarv::ui {
namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequest = "org.freedesktop.portal.Request";

// The portal names the request object after the caller's bus name and the
// token it was given: watching that path before calling loses no answer.
QString request_path(const QDBusConnection& bus, const QString& token) {
  QString sender = bus.baseService().mid(1);
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  return QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') +
         token;
}

QString title_of(const PathPrompt& p) {
  if (p.directories && !p.files) return QStringLiteral("选择文件夹");
  return p.multiple ? QStringLiteral("选择文件") : QStringLiteral("选择一个文件");
}

}  // namespace

std::vector<std::string> paths_of_uris(const QStringList& uris) {
  std::vector<std::string> out;
  for (const QString& u : uris) {
    const QUrl url(u);
    if (url.isLocalFile()) out.push_back(url.toLocalFile().toStdString());
  }
  return out;
}

PortalFileChooser::PortalFileChooser(QDBusConnection bus, PickedPaths done,
                                     std::function<void()> unavailable)
    : bus_(std::move(bus)), done_(std::move(done)), unavailable_(std::move(unavailable)) {}

bool PortalFileChooser::pick(QDBusConnection bus, const PathPrompt& p, PickedPaths done,
                             std::function<void()> unavailable) {
  if (!bus.isConnected() || !bus.interface()) return false;
  if (!bus.interface()->isServiceRegistered(QString::fromLatin1(kService)).value()) return false;
  auto* chooser = new PortalFileChooser(bus, std::move(done), std::move(unavailable));
  const QString token = QStringLiteral("tarv") + QUuid::createUuid().toString(QUuid::Id128);
  chooser->watch(request_path(bus, token));

  QVariantMap options;
  options.insert(QStringLiteral("handle_token"), token);
  options.insert(QStringLiteral("multiple"), p.multiple);
  options.insert(QStringLiteral("directory"), p.directories && !p.files);
  if (!p.prompt.empty())
    options.insert(QStringLiteral("accept_label"), QString::fromStdString(p.prompt));
  if (!p.start_directory.empty()) {
    // The portal takes the folder as a NUL-terminated byte string.
    QByteArray folder = QByteArray::fromStdString(p.start_directory);
    folder.append('\0');
    options.insert(QStringLiteral("current_folder"), folder);
  }
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kChooser, QStringLiteral("OpenFile"));
  call << QString() << title_of(p) << options;
  auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(call), chooser);
  QObject::connect(pending, &QDBusPendingCallWatcher::finished, chooser,
                   [chooser](QDBusPendingCallWatcher* w) {
                     QDBusPendingReply<QDBusObjectPath> reply = *w;
                     w->deleteLater();
                     if (reply.isError()) {
                       chooser->unwatch();
                       chooser->finished_ = true;
                       if (chooser->unavailable_) chooser->unavailable_();
                       chooser->deleteLater();
                       return;
                     }
                     // An older portal answers with a path of its own making.
                     const QString path = reply.value().path();
                     if (!chooser->finished_ && path != chooser->watched_) chooser->watch(path);
                   });
  return true;
}

void PortalFileChooser::watch(const QString& path) {
  unwatch();
  if (bus_.connect(QString(), path, QString::fromLatin1(kRequest), QStringLiteral("Response"), this,
                   SLOT(response(QDBusMessage))))
    watched_ = path;
}

void PortalFileChooser::unwatch() {
  if (watched_.isEmpty()) return;
  bus_.disconnect(QString(), watched_, QString::fromLatin1(kRequest), QStringLiteral("Response"),
                  this, SLOT(response(QDBusMessage)));
  watched_.clear();
}

void PortalFileChooser::response(const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  if (args.size() != 2) return;
  const uint code = args[0].toUInt();
  if (code != 0) {
    finish(std::nullopt);  // 1: cancelled, 2: ended otherwise
    return;
  }
  const QVariantMap results = qdbus_cast<QVariantMap>(args[1]);
  finish(paths_of_uris(results.value(QStringLiteral("uris")).toStringList()));
}

void PortalFileChooser::finish(std::optional<std::vector<std::string>> paths) {
  if (finished_) return;
  finished_ = true;
  unwatch();
  if (done_) done_(std::move(paths));
  deleteLater();
}

}  // namespace tarv::ui
