/*
 * Publishes a count on two routes, the window's own badge and a D-Bus signal for launchers. set()
 * clamps and compares the count first, so a repeated value reaches neither. The signal expects no
 * reply, and without a bus connection the window alone shows the count.
 */
#include "shell/attention_badge.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include "tarv/ui/window.hpp"

namespace tarv::platform {
namespace {

constexpr const char* launcher_path = "/com/canonical/unity/launcherentry/tarv_vezu";
constexpr const char* launcher_interface = "com.canonical.Unity.LauncherEntry";

QDBusConnection bus_for(const std::string& address) {
  if (address.empty()) return QDBusConnection::sessionBus();
  // Qt keeps connections by name: later calls get back the one opened first.
  return QDBusConnection::connectToBus(QString::fromStdString(address), "tarv-attention-badge");
}

}  // namespace

std::string badge_label(int count) {
  if (count <= 0) return {};
  if (count >= 100) return "99+";
  return std::to_string(count);
}

AttentionBadge::AttentionBadge(std::string desktop_id, std::string bus_address)
    : desktop_id_(std::move(desktop_id)), bus_address_(std::move(bus_address)) {}

void AttentionBadge::set(ui::Window& window, int count) {
  if (count < 0) count = 0;
  // shown_ starts empty, so even a first count of 0 is sent out.
  if (shown_ == count) return;
  shown_ = count;
  window.set_badge(count);
  signal_launcher(count);
}

void AttentionBadge::signal_launcher(int count) {
  auto bus = bus_for(bus_address_);
  if (!bus.isConnected()) return;  // no session bus: the title carries the count alone
  auto message = QDBusMessage::createSignal(launcher_path, launcher_interface, "Update");
  QVariantMap properties;
  properties.insert("count", QVariant::fromValue<qint64>(count));
  properties.insert("count-visible", count > 0);
  message << QString::fromStdString("application://" + desktop_id_) << properties;
  bus.send(message);
}

}  // namespace tarv::platform
