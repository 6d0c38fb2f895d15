// The desktop link: window registrations, presence reports, the file-kept
// navigation hand-over and the start of the desktop program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "desktop/desktop_navigation.hpp"
#include "tarv/json/json.hpp"
#include "tarv/server/desktop_link.hpp"
#include "tarv/server/desktop_program.hpp"

namespace tarv::server {
namespace {

namespace fs = std::filesystem;

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarv-desktop-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  fs::path dir;
};

protocol::NavigationTarget target() { return {"host-1", "session-1", "launch-1", 3}; }

TEST(DesktopLink, WindowsCountWhileTheirRegistrationsLive) {
  DesktopLink link;
  EXPECT_FALSE(link.connected());
  {
    auto a = link.register_window();
    auto b = link.register_window();
    EXPECT_EQ(link.windows(), 2u);
    auto moved = std::move(a);
    EXPECT_EQ(link.windows(), 2u);
  }
  EXPECT_EQ(link.windows(), 0u);
}

TEST(DesktopLink, PresenceIsKeptAndHandedToListeners) {
  DesktopLink link;
  EXPECT_FALSE(link.presence());
  std::vector<protocol::DesktopPresenceParams> heard;
  link.on_presence([&](const protocol::DesktopPresenceParams& p) { heard.push_back(p); });
  link.record_presence({true, 12, "s-1", "paper"});
  auto kept = link.presence();
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->active);
  EXPECT_EQ(kept->idle_secs, 12u);
  EXPECT_EQ(kept->viewing_session, "s-1");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].theme, "paper");
}

using Navigation = Folder;

TEST_F(Navigation, ActivationKeepsTheNavigationTellsWindowsAndStartsADesktopOnlyWhenNoneWatches) {
  auto events = std::make_shared<EventBroadcast>();
  auto rx = events->subscribe(events);
  bool connected = false;
  std::vector<protocol::NavigationTarget> started;
  FileNavigator nav(
      dir, events, [&] { return connected; },
      [&](const protocol::NavigationTarget& t) -> Result<void> {
        started.push_back(t);
        return {};
      });
  auto first = nav.activate(target());
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first->target, target());
  EXPECT_EQ(first->nonce.size(), 36u);
  ASSERT_EQ(started.size(), 1u);
  bool lagged = false;
  auto sent = rx.next(lagged);
  ASSERT_TRUE(sent);
  EXPECT_EQ(json::write(*sent), R"({"jsonrpc":"2.0","method":"desktop.navigate","params":)" +
                                    json::write(json::to_value(*first)) + "}");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "pending-navigation.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  connected = true;
  auto second = nav.activate(target());
  ASSERT_TRUE(second);
  EXPECT_EQ(started.size(), 1u);
  EXPECT_NE(second->nonce, first->nonce);
  auto pending = nav.pending();
  ASSERT_TRUE(pending && *pending);
  EXPECT_EQ(**pending, *second);

  // A stale acknowledgement leaves the newer navigation in place.
  EXPECT_EQ(nav.acknowledge(first->nonce), Result<bool>(false));
  EXPECT_TRUE(fs::exists(dir / "pending-navigation.json"));
  EXPECT_EQ(nav.acknowledge(second->nonce), Result<bool>(true));
  EXPECT_FALSE(fs::exists(dir / "pending-navigation.json"));
  EXPECT_EQ(nav.acknowledge(second->nonce), Result<bool>(false));
  pending = nav.pending();
  ASSERT_TRUE(pending);
  EXPECT_FALSE(*pending);
}

TEST_F(Navigation, AFailedStartIsTheAnswerButTheNavigationStaysPending) {
  FileNavigator nav(
      dir, nullptr, [] { return false; },
      [](const protocol::NavigationTarget&) -> Result<void> {
        return std::unexpected(
            Error("No such file or directory").context("desktop_activation_failed"));
      });
  auto r = nav.activate(target());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "desktop_activation_failed");
  auto pending = nav.pending();
  ASSERT_TRUE(pending && *pending);
}

TEST(DesktopEnvironment, OnlyEntriesTheDesktopMayReceivePassInOrder) {
  const std::string exact(16384, 'v');
  const std::string over(16385, 'v');
  std::vector<std::string> big;
  for (int i = 0; i < 9; ++i)
    big.push_back("BIG_" + std::to_string(i) + "=" + std::string(16000, 'b'));
  std::vector<std::string_view> input = {"PATH=/usr/bin",   "XPC_SERVICE=1", "__CFPREF=1",
                                         "=nameless",       "LINE=a\nb",     "CR=a\rb",
                                         "LANG=zh_CN.UTF-8"};
  const std::string exact_entry = "EXACT=" + exact;
  const std::string over_entry = "OVER=" + over;
  input.push_back(exact_entry);
  input.push_back(over_entry);
  for (const auto& b : big) input.push_back(b);
  input.push_back("SMALL=1");
  auto kept = desktop_environment(input);
  ASSERT_GE(kept.size(), 4u);
  EXPECT_EQ(kept[0], "PATH=/usr/bin");
  EXPECT_EQ(kept[1], "LANG=zh_CN.UTF-8");
  EXPECT_EQ(kept[2], exact_entry);
  // The large entries stop fitting under the total; the small one after
  // them still does.
  EXPECT_EQ(kept.back(), "SMALL=1");
  std::size_t total = 0;
  for (const auto& e : kept) total += e.size();
  EXPECT_LE(total, 131072u);
  EXPECT_LT(kept.size(), input.size() - 6);
}

TEST(DesktopArguments, DataDirectoryThenTheTargetAsCompactJson) {
  EXPECT_EQ(desktop_arguments("/d", std::nullopt), (std::vector<std::string>{"--data-dir", "/d"}));
  EXPECT_EQ(
      desktop_arguments("/d", target()),
      (std::vector<std::string>{
          "--data-dir", "/d", "--navigate",
          R"({"host_id":"host-1","session_id":"session-1","launch_id":"launch-1","turn_sequence":3})"}));
}

TEST(DesktopEntryExec, TheProgramIsTheFirstWordUnquoted) {
  struct Case {
    std::string_view exec;
    std::optional<std::string> program;
  };
  const Case cases[] = {
      {"/usr/bin/tarv", "/usr/bin/tarv"},
      {"/opt/t/tarv %U", "/opt/t/tarv"},
      {"  /opt/t/tarv\t--x", "/opt/t/tarv"},
      {R"("/opt/my apps/tarv" %F)", "/opt/my apps/tarv"},
      {R"("/opt/a\"b/tarv")", "/opt/a\"b/tarv"},
      {R"("/opt/unclosed)", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(exec_program(c.exec), c.program) << c.exec;
}

// The service's look-up reads private data folders only.
class DesktopStart : public Folder {
 protected:
  void SetUp() override {
    Folder::SetUp();
    for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS"})
      if (const char* v = std::getenv(name)) saved.emplace_back(name, v);
    ::setenv("XDG_DATA_HOME", (dir / "user").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (dir / "system").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_DATA_DIRS");
    for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
    Folder::TearDown();
  }
  fs::path program(const std::string& name) {
    const fs::path p = dir / "bin" / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\n";
    fs::permissions(p, fs::perms::owner_all);
    return p;
  }
  void entry(const std::string& data, const std::string& text) {
    fs::create_directories(dir / data / "applications");
    std::ofstream(dir / data / "applications" / "tarv.desktop") << text;
  }
  std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(DesktopStart, TheInstalledEntryIsPreferredToTheProgramBesideTheService) {
  const auto installed = program("installed tarv");
  const auto system = program("system-tarv");
  entry("system", "[Desktop Entry]\nType=Application\nExec=" + system.string() + " %U\n");
  ASSERT_TRUE(desktop_program());
  EXPECT_EQ(*desktop_program(), system);

  // The user's entry hides the system's; the Exec of another group and a
  // localised key are not its program.
  entry(
      "user",
      "# installed by make install\n[Desktop Entry]\r\nName=TARV-vezu\r\nExec[zh_CN]=/bin/false\r\n"
      "Exec = \"" +
          installed.string() + "\" %U\r\n[Desktop Action new]\nExec=/bin/true\n");
  EXPECT_EQ(*desktop_program(), installed);

  // The named program still comes first.
  ::setenv("TARV_HOST_BUNDLE", system.c_str(), 1);
  EXPECT_EQ(*desktop_program(), system);
  ::unsetenv("TARV_HOST_BUNDLE");

  // A hidden entry, or one whose program is gone or not absolute, leaves
  // the program beside the service.
  for (const std::string& text :
       {"[Desktop Entry]\nExec=" + installed.string() + "\nHidden=true\n",
        "[Desktop Entry]\nExec=" + (dir / "bin" / "absent").string() + "\n",
        std::string("[Desktop Entry]\nExec=tarv\n"), std::string("[Desktop Entry]\n")}) {
    entry("user", text);
    ASSERT_TRUE(desktop_program());
    EXPECT_EQ(desktop_program()->filename(), "tarv") << text;
    EXPECT_NE(*desktop_program(), installed) << text;
    EXPECT_NE(*desktop_program(), system) << text;
  }
}

TEST_F(DesktopStart, TheNamedProgramStartsWithArgumentsAndTheEnvironmentInItsBlock) {
  const fs::path script = dir / "tarv";
  const fs::path record = dir / "record";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << record.string()
                        << ".tmp\necho \"env=$TARV_DESKTOP_PROBE\" >> " << record.string()
                        << ".tmp\nmv " << record.string() << ".tmp " << record.string() << "\n";
  fs::permissions(script, fs::perms::owner_all);
  ::setenv("TARV_HOST_BUNDLE", script.c_str(), 1);
  ::setenv("TARV_DESKTOP_PROBE", "已传递", 1);
  auto started = start_desktop(dir / "data", target());
  ::unsetenv("TARV_DESKTOP_PROBE");
  ::unsetenv("TARV_HOST_BUNDLE");
  ASSERT_TRUE(started) << started.error().chain();
  for (int i = 0; i < 500 && !fs::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(
      read(record),
      "--data-dir\n" + (dir / "data").string() +
          "\n--navigate\n"
          R"({"host_id":"host-1","session_id":"session-1","launch_id":"launch-1","turn_sequence":3})"
          "\nenv=已传递\n");
}

TEST_F(DesktopStart, AMissingProgramIsAnActivationFailureWithItsCause) {
  ::setenv("TARV_HOST_BUNDLE", (dir / "absent").c_str(), 1);
  auto program = desktop_program();
  ::unsetenv("TARV_HOST_BUNDLE");
  ASSERT_TRUE(program);
  // An unusable override falls back to the program beside this one, which
  // a test build does not have.
  EXPECT_EQ(program->filename(), "tarv");
  auto started = start_desktop(dir, target());
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "desktop_activation_failed");
  ASSERT_FALSE(started.error().causes.empty());
}

}  // namespace
}  // namespace tarv::server
