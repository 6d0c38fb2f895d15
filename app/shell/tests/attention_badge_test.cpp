// The attention badge: the window title's count and the launcher signal on
// a session bus of the test's own.

#include "shell/attention_badge.hpp"

#include <gtest/gtest.h>

#include <QProcess>

#include "tarv/ui/testing.hpp"

namespace tarv::platform {
namespace {

// A session bus of its own and a monitor of the launcher signals on it,
// both ended with the test.
struct PrivateBus {
  QProcess daemon, monitor;
  std::string address;
  PrivateBus() {
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000)) return;
    address = QString::fromUtf8(daemon.readLine()).trimmed().toStdString();
    monitor.start("dbus-monitor", {"--address", QString::fromStdString(address),
                                   "type='signal',interface='com.canonical.Unity.LauncherEntry'"});
    monitor.waitForStarted(5000);
  }
  ~PrivateBus() {
    for (auto* p : {&monitor, &daemon}) {
      p->kill();
      p->waitForFinished(5000);
    }
  }
};

TEST(AttentionBadge, Labels) {
  const std::pair<int, const char*> cases[] = {
      {0, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {120, "99+"}};
  for (auto [count, text] : cases) EXPECT_EQ(badge_label(count), text) << count;
}

TEST(AttentionBadge, TheTitleAndTheLauncherFollowTheCountOnlyWhenItChanges) {
  ui::testing::TestApp t;
  PrivateBus bus;
  ASSERT_FALSE(bus.address.empty());
  ui::WindowOptions o;
  o.title = "TARV-vezu";
  auto w = t.open(
      {200, 100}, [](ui::Window&) { return ui::div(); }, o);
  // The monitor is listening once it has printed its own greeting.
  for (int i = 0; i < 100 && bus.monitor.bytesAvailable() == 0; ++i)
    bus.monitor.waitForReadyRead(100);
  ASSERT_GT(bus.monitor.bytesAvailable(), 0);
  AttentionBadge badge("tarv-vezu.desktop", bus.address);
  std::vector<std::string> titles;
  for (int count : {0, 3, 3, 120, 0}) {
    badge.set(w.window(), count);
    titles.push_back(w.window().title());
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"TARV-vezu", "(3) TARV-vezu", "(3) TARV-vezu",
                                              "(120) TARV-vezu", "TARV-vezu"}));
  // Four signals (the repeated 3 sends none), each naming the desktop file.
  std::string seen;
  auto counts_in = [](const std::string& text) {
    std::vector<std::string> counts;
    for (auto at = text.find("int64 "); at != std::string::npos; at = text.find("int64 ", at + 1))
      if (auto end = text.find('\n', at); end != std::string::npos)
        counts.push_back(text.substr(at + 6, end - at - 6));
    return counts;
  };
  for (int i = 0; i < 50 && counts_in(seen).size() < 4; ++i) {
    bus.monitor.waitForReadyRead(100);
    seen += bus.monitor.readAll().toStdString();
  }
  auto counts = counts_in(seen);
  EXPECT_EQ(counts, (std::vector<std::string>{"0", "3", "120", "0"})) << seen;
  EXPECT_NE(seen.find("application://tarv-vezu.desktop"), std::string::npos);
}

}  // namespace
}  // namespace tarv::platform
