// Picking files and folders through the desktop portal, against a stand-in
// portal on a private session bus: the answer's files come back as paths,
// a cancel as nothing, and without a portal the caller is told at once.

#include "portal_file_chooser.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tarv/ui/testing.hpp"

// Runs the file chooser against a private D-Bus daemon and a scripted portal process. The bus
// fixture starts the daemon and reads its address from a pipe, a small owner type ends each
// process, and a pump turns the Qt event loop until an answer or a deadline. The first test writes
// the portal's answers to a plan file and afterwards reads its log of what was asked; the second
// starts no portal. Order matters: the plan is written before the portal starts, and the portal's
// name must be on the bus before the first pick.
extern char** environ;

namespace tarv::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A child process, ended and reaped with its owner.
struct Child {
  pid_t pid = -1;
  explicit Child(std::vector<std::string> argv, int out_fd = -1) {
    // These pointers refer into argv's strings, which live until the constructor ends. The null at
    // the end marks the end of the list for posix_spawn.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Done in the child only: its standard output goes to the given descriptor, while this process
    // keeps its own.
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    // Never signal 0 or -1: kill would take those as this process group or as every process it may
    // reach.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  // A copy would signal and reap the same process twice.
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
};

// Answers arrive through the event loop of this thread, so waiting has to process events; a plain
// sleep would never see them. The condition is asked once more at the end, so the result is its
// state then, not whether time ran out.
bool pump_until(const std::function<bool()>& ready, std::chrono::seconds limit = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready() && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return ready();
}

// A private bus (its daemon started here) and its address.
struct PortalBus {
  // The process id keeps test programs running side by side out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("tarv-portal-" + std::to_string(::getpid()));
  std::optional<Child> daemon;
  std::string address;
  PortalBus() {
    fs::create_directories(dir);
    int fds[2];
    // Leaves the address empty, which the tests assert against before going on.
    if (::pipe(fds) != 0) return;
    // With --nofork the spawned process stays the daemon itself, so ending that pid ends the bus.
    // The address is printed to descriptor 1, which is the pipe.
    daemon.emplace(std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork",
                                            "--print-address=1"},
                   fds[1]);
    ::close(fds[1]);
    // Reads up to the newline. This process has closed its own write end, so a daemon that exits
    // early gives end of file instead of a read that blocks forever.
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') address.push_back(c);
    ::close(fds[0]);
  }
  ~PortalBus() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which matters in a destructor.
    fs::remove_all(dir, ec);
  }
};

struct Picked {
  // Tells "no answer yet" from "answered with nothing"; paths is empty in both.
  bool called = false;
  std::optional<std::vector<std::string>> paths;
};

TEST(PortalFileChooser, TheAnswerComesBackAsPathsOrNothing) {
  testing::ensure_qt();
  PortalBus bus;
  ASSERT_FALSE(bus.address.empty());
  {
    // One line for each request: a response code, then the URIs. The inner scope closes the
    // stream, so the plan is written out before the portal starts.
    std::ofstream plan(bus.dir / "plan");
    plan << "0 file:///home/a/project file:///tmp/with%20space\n"
         << "1\n"
         << "0 https://example.org/not-a-file file:///srv/x\n";
  }
  // Declared after the bus, so it is ended first, while the daemon and the directory still exist.
  Child portal({"/usr/bin/python3", std::string(TARV_TEST_DATA_DIR) + "/fake_portal.py",
                bus.address, (bus.dir / "plan").string(), (bus.dir / "log").string()});
  QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(bus.address),
                                                             QStringLiteral("tarv-portal-test"));
  ASSERT_TRUE(connection.isConnected());
  // The script needs time to start, and a pick made before its name is registered would be
  // refused, as the next test shows.
  ASSERT_TRUE(pump_until([&] {
    return connection.interface()
        ->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop"))
        .value();
  }));

  struct Case {
    PathPrompt prompt;
    std::optional<std::vector<std::string>> expected;
  };
  // In the order of the plan's lines. %20 is decoded to a space, code 1 comes back as nothing, and
  // the https URI is dropped because it names no local file.
  const Case cases[] = {
      {{false, true, false, "添加", "/home/a"},
       std::vector<std::string>{"/home/a/project", "/tmp/with space"}},
      {{true, false, true, "", ""}, std::nullopt},
      {{true, false, false, "", ""}, std::vector<std::string>{"/srv/x"}},
  };
  for (const Case& c : cases) {
    Picked picked;
    bool unavailable = false;
    ASSERT_TRUE(PortalFileChooser::pick(
        connection, c.prompt,
        [&](std::optional<std::vector<std::string>> paths) {
          picked.called = true;
          picked.paths = std::move(paths);
        },
        [&] { unavailable = true; }));
    // Waits for either callback, so a failure shows at once and not after the 30 second limit.
    ASSERT_TRUE(pump_until([&] { return picked.called || unavailable; }));
    EXPECT_FALSE(unavailable);
    EXPECT_EQ(picked.paths, c.expected);
  }
  // What the portal was asked: a folder chooser with its button and folder.
  std::ifstream log(bus.dir / "log");
  std::string first;
  std::getline(log, first);
  EXPECT_NE(first.find("\"title\": \"选择文件夹\""), std::string::npos) << first;
  // Accepts both ways a true value can be spelled in the log.
  EXPECT_TRUE(first.find("\"directory\": 1") != std::string::npos ||
              first.find("\"directory\": true") != std::string::npos)
      << first;
  EXPECT_NE(first.find("\"accept_label\": \"添加\""), std::string::npos) << first;
  EXPECT_NE(first.find("/home/a"), std::string::npos) << first;
  QDBusConnection::disconnectFromBus(QStringLiteral("tarv-portal-test"));
}

TEST(PortalFileChooser, WithoutAPortalTheCallerIsToldAtOnce) {
  testing::ensure_qt();
  PortalBus bus;
  ASSERT_FALSE(bus.address.empty());
  QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(bus.address),
                                                             QStringLiteral("tarv-portal-none"));
  ASSERT_TRUE(connection.isConnected());
  bool called = false;
  // The false return is the whole message: neither callback may run as well.
  EXPECT_FALSE(PortalFileChooser::pick(
      connection, PathPrompt{}, [&](auto) { called = true; }, [&] { called = true; }));
  // Gives a late callback one chance to arrive before the check.
  QCoreApplication::processEvents();
  EXPECT_FALSE(called);
  QDBusConnection::disconnectFromBus(QStringLiteral("tarv-portal-none"));
}

}  // namespace
}  // namespace tarv::ui
