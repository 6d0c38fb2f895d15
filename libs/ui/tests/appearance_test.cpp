// The desktop's colour scheme from the XDG portal on a private session bus:
// read at start, then followed live through SettingChanged.

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QThread>

#include "compositing.hpp"
#include "system_appearance.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::ui {
namespace {

constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";

// Answers Settings.Read for the colour scheme like the portal does: the
// value inside two variants.
struct FakePortal final : QDBusVirtualObject {
  std::uint32_t scheme = 0;
  std::uint32_t contrast = 0;
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
    if (m.member() != "Read") return false;
    const bool asks_contrast =
        m.arguments().size() == 2 && m.arguments()[1].toString() == "contrast";
    QDBusVariant inner(QVariant::fromValue(asks_contrast ? contrast : scheme));
    c.send(m.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(inner)))));
    return true;
  }
};

QDBusMessage setting_changed(const char* ns, const char* key, std::uint32_t value) {
  auto sig = QDBusMessage::createSignal(kPath, kInterface, "SettingChanged");
  sig << QString(ns) << QString(key) << QVariant::fromValue(QDBusVariant(QVariant(value)));
  return sig;
}

// A session bus of its own, ended with the test.
struct PrivateBus {
  QProcess daemon;
  QString address;
  PrivateBus() {
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (daemon.waitForStarted(5000) && daemon.waitForReadyRead(5000))
      address = QString::fromUtf8(daemon.readLine()).trimmed();
  }
  ~PrivateBus() {
    QDBusConnection::disconnectFromBus("tarv-test-portal");
    QDBusConnection::disconnectFromBus("tarv-test-client");
    daemon.kill();
    daemon.waitForFinished(5000);
  }
};

TEST(Appearance, FollowsThePortalColorSchemeLive) {
  testing::TestApp t;
  PrivateBus bus;
  ASSERT_FALSE(bus.address.isEmpty());
  {
    auto portal = QDBusConnection::connectToBus(bus.address, "tarv-test-portal");
    ASSERT_TRUE(portal.isConnected());
    // The portal answers from a thread of its own: reading blocks this one.
    QThread portal_thread;
    portal_thread.start();
    FakePortal fake;
    fake.scheme = 1;
    fake.moveToThread(&portal_thread);
    struct Stop {
      QThread& t;
      ~Stop() {
        t.quit();
        t.wait();
      }
    } stop{portal_thread};
    ASSERT_TRUE(portal.registerVirtualObject(kPath, &fake));
    ASSERT_TRUE(portal.registerService("org.freedesktop.portal.Desktop"));
    auto client = QDBusConnection::connectToBus(bus.address, "tarv-test-client");
    EXPECT_EQ(read_system_appearance(client), Appearance::Dark);
    EXPECT_EQ(read_high_contrast(client), false);
    fake.contrast = 1;
    EXPECT_EQ(read_high_contrast(client), true);

    std::vector<Appearance> seen;
    auto observing = t->observe_appearance([&](Appearance a) { seen.push_back(a); });
    AppearanceWatcher watcher(client, [&](Appearance a) { t->set_appearance(a); });
    ASSERT_TRUE(watcher.watching());
    portal.send(setting_changed("org.freedesktop.appearance", "color-scheme", 1));
    ASSERT_TRUE(t->run_until([&] { return !seen.empty(); }, Millis(5000)));
    EXPECT_EQ(t->appearance(), Appearance::Dark);
    // Other settings are not the colour scheme.
    portal.send(setting_changed("org.freedesktop.appearance", "accent-color", 1));
    portal.send(setting_changed("org.gnome.desktop.interface", "color-scheme", 2));
    portal.send(setting_changed("org.freedesktop.appearance", "color-scheme", 2));
    ASSERT_TRUE(t->run_until([&] { return seen.size() >= 2; }, Millis(5000)));
    EXPECT_EQ(seen, (std::vector<Appearance>{Appearance::Dark, Appearance::Light}));
    portal.unregisterObject(kPath);
  }
  // Without a portal there is nothing to read.
  auto client = QDBusConnection::connectToBus(bus.address, "tarv-test-client");
  EXPECT_EQ(read_system_appearance(client), std::nullopt);
  EXPECT_EQ(read_high_contrast(client), std::nullopt);
}

TEST(Translucency, AWindowAskedTranslucentOpensOpaqueWithoutACompositor) {
  testing::TestApp t;
  // The offscreen platform has no compositor to draw what lies behind.
  EXPECT_FALSE(compositing_available());
  EXPECT_FALSE(t->translucency_available());
  WindowOptions o;
  o.translucent = true;
  auto w = t.open(
      {200, 100}, [](Window&) { return div().size_full(); }, o);
  EXPECT_FALSE(w.window().translucent());
}

}  // namespace
}  // namespace tarv::ui
