/*
 * Asks the desktop's settings portal over D-Bus for the colour scheme and the contrast, and
 * listens for later changes of the scheme. Both readers go through read_setting(), which gives no
 * value when the bus, the call or the reply fails; the forms that take no bus use the session bus.
 * AppearanceWatcher does no first read, so a caller that needs the starting value reads it
 * separately.
 */
#include "system_appearance.hpp"

#include <QDBusMessage>

namespace tarv::ui {

namespace {
constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

// The value comes wrapped in one or two variants.
std::optional<Appearance> from_variant(QVariant v) {
  for (int i = 0; i < 2 && v.canConvert<QDBusVariant>(); ++i) v = v.value<QDBusVariant>().variant();
  bool ok = false;
  std::uint32_t scheme = v.toUInt(&ok);
  if (!ok) return std::nullopt;
  return appearance_from_color_scheme(scheme);
}
}  // namespace

// Only 1 gives Dark; 0, 2 and any other number fall to Light.
Appearance appearance_from_color_scheme(std::uint32_t value) {
  return value == 1 ? Appearance::Dark : Appearance::Light;
}

namespace {
std::optional<QVariant> read_setting(QDBusConnection& bus, const char* key) {
  if (!bus.isConnected()) return std::nullopt;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Read");
  call << QString(kNamespace) << QString(key);
  // Blocks the calling thread until the answer comes or 500 ms pass; a timeout comes back as an
  // error message, which the next test turns into no value.
  QDBusMessage reply = bus.call(call, QDBus::Block, 500);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return std::nullopt;
  return reply.arguments().front();
}
}  // namespace

std::optional<Appearance> read_system_appearance(QDBusConnection bus) {
  auto v = read_setting(bus, kKey);
  if (!v) return std::nullopt;
  return from_variant(*v);
}

std::optional<bool> read_high_contrast(QDBusConnection bus) {
  auto v = read_setting(bus, "contrast");
  if (!v) return std::nullopt;
  for (int i = 0; i < 2 && v->canConvert<QDBusVariant>(); ++i)
    *v = v->value<QDBusVariant>().variant();
  bool ok = false;
  const std::uint32_t contrast = v->toUInt(&ok);
  if (!ok) return std::nullopt;
  return contrast == 1;
}

std::optional<bool> read_high_contrast() {
  return read_high_contrast(QDBusConnection::sessionBus());
}

std::optional<Appearance> read_system_appearance() {
  return read_system_appearance(QDBusConnection::sessionBus());
}

AppearanceWatcher::AppearanceWatcher(QDBusConnection bus, std::function<void(Appearance)> changed)
    : bus_(std::move(bus)), changed_(std::move(changed)) {
  if (!bus_.isConnected()) return;
  // The slot is named without const and & because Qt matches normalised signatures. A slot that
  // takes the QDBusMessage gets the arguments unchecked, so it has to test them itself.
  watching_ = bus_.connect(kService, kPath, kInterface, "SettingChanged", this,
                           SLOT(setting_changed(QDBusMessage)));
}

AppearanceWatcher::~AppearanceWatcher() {
  if (watching_)
    bus_.disconnect(kService, kPath, kInterface, "SettingChanged", this,
                    SLOT(setting_changed(QDBusMessage)));
}

void AppearanceWatcher::setting_changed(const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  // The portal sends this signal for its other settings too, so a change of contrast, for one,
  // ends here.
  if (args.size() != 3 || args[0].toString() != kNamespace || args[1].toString() != kKey) return;
  if (auto a = from_variant(args[2])) changed_(*a);
}

}  // namespace tarv::ui
