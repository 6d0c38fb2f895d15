#pragma once
// The XDG desktop portal's file chooser: where a portal runs, files and
// folders are picked with the desktop's own chooser (its language, its
// look, outside this process). The caller falls back to Qt's dialog when
// no portal is there or the portal refuses the request.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tarv/ui/dialogs.hpp"

namespace tarv::ui {

using PickedPaths = std::function<void(std::optional<std::vector<std::string>>)>;

class PortalFileChooser final : public QObject {
  Q_OBJECT
 public:
  // Asks the portal on `bus` to pick what `p` asks for. False, with nothing
  // called, when no portal runs there. Otherwise exactly one of `done`
  // (the picked paths, none when cancelled) or `unavailable` (the portal
  // refused the call) is called later, on the UI thread.
  static bool pick(QDBusConnection bus, const PathPrompt& p, PickedPaths done,
                   std::function<void()> unavailable);

 public Q_SLOTS:
  // The request's "Response" signal: takes the whole message, checked here.
  void response(const QDBusMessage& message);

 private:
  PortalFileChooser(QDBusConnection bus, PickedPaths done, std::function<void()> unavailable);
  void watch(const QString& request_path);
  void unwatch();
  void finish(std::optional<std::vector<std::string>> paths);

  QDBusConnection bus_;
  PickedPaths done_;
  std::function<void()> unavailable_;
  QString watched_;
  bool finished_ = false;
};

// The paths of a portal answer's "uris" (file URIs only).
std::vector<std::string> paths_of_uris(const QStringList& uris);

}  // namespace tarv::ui
