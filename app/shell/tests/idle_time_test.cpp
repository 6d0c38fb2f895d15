// The idle time on a session bus of the test's own, where a stand-in
// answers as GNOME's compositor does on Wayland (no screen-saver service).

#include "shell/idle_time.hpp"

#include <gtest/gtest.h>

#include <QProcess>

#include "tarv/ui/testing.hpp"

namespace tarv::platform {
namespace {

// Owns org.gnome.Mutter.IdleMonitor and says 93.5 s since the last input.
constexpr const char* kMutter = R"(
import dbus, dbus.service, dbus.mainloop.glib, sys
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(sys.argv[1])
class Monitor(dbus.service.Object):
    @dbus.service.method("org.gnome.Mutter.IdleMonitor", out_signature="t")
    def GetIdletime(self):
        return dbus.UInt64(93500)
name = dbus.service.BusName("org.gnome.Mutter.IdleMonitor", bus)
Monitor(bus, "/org/gnome/Mutter/IdleMonitor/Core")
print("ready", flush=True)
GLib.MainLoop().run()
)";

struct MutterBus {
  QProcess daemon, stand_in;
  std::string address;
  MutterBus() {
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000)) return;
    address = QString::fromUtf8(daemon.readLine()).trimmed().toStdString();
  }
  bool start_mutter() {
    stand_in.start("/usr/bin/python3", {"-c", kMutter, QString::fromStdString(address)});
    return stand_in.waitForStarted(5000) && stand_in.waitForReadyRead(20000);
  }
  ~MutterBus() {
    for (auto* p : {&stand_in, &daemon}) {
      p->kill();
      p->waitForFinished(5000);
    }
  }
};

TEST(IdleTime, GnomesCompositorAnswersWhereNoScreenSaverServiceRuns) {
  ui::testing::TestApp t;  // the D-Bus calls need the application
  MutterBus bus;
  ASSERT_FALSE(bus.address.empty());
  EXPECT_EQ(idle_seconds(bus.address), std::nullopt);  // nobody answers
  ASSERT_TRUE(bus.start_mutter()) << bus.stand_in.readAllStandardError().toStdString();
  EXPECT_EQ(idle_seconds(bus.address), std::optional<std::uint64_t>(93));
}

}  // namespace
}  // namespace tarv::platform
