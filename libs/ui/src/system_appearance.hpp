#pragma once
// The desktop's light or dark preference, from the XDG desktop portal's
// "org.freedesktop.appearance" "color-scheme" setting: read once, then
// followed through the portal's SettingChanged signal.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>

#include "tarv/ui/app.hpp"

namespace tarv::ui {

// The portal's values: 0 no preference, 1 prefer dark, 2 prefer light.
Appearance appearance_from_color_scheme(std::uint32_t value);
// Asks the portal on `bus` (half a second at most); nothing when there is
// no bus or no portal.
std::optional<Appearance> read_system_appearance(QDBusConnection bus);
std::optional<Appearance> read_system_appearance();
// The portal's "contrast" setting: true when the desktop asks for higher
// contrast (1); nothing when there is no portal or no such setting.
std::optional<bool> read_high_contrast(QDBusConnection bus);
std::optional<bool> read_high_contrast();

// Calls `changed` on the UI thread whenever the portal announces a new
// colour scheme, while it lives.
class AppearanceWatcher final : public QObject {
  Q_OBJECT
 public:
  AppearanceWatcher(QDBusConnection bus, std::function<void(Appearance)> changed);
  ~AppearanceWatcher() override;
  bool watching() const { return watching_; }

 public Q_SLOTS:
  // Takes the whole message: its arguments are read and checked here.
  void setting_changed(const QDBusMessage& message);

 private:
  QDBusConnection bus_;
  std::function<void(Appearance)> changed_;
  bool watching_ = false;
};

}  // namespace tarv::ui
