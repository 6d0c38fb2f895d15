// The notification driver against a real store and a stand-in system
// notification centre: failures of the platform, withdrawals, the one-time
// authorization request, and the navigation file a click leaves.

#include "tarv/phone/notification_driver.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "tarv/json/json.hpp"
#include "tarv/phone/delivery.hpp"
#include "tarv/phone/pending_navigation_file.hpp"
#include "tarv/repository/repository.hpp"
#include "temp_dir.hpp"

namespace tarv::phone {
namespace {

using namespace std::chrono_literals;

class FakeCenter final : public platform::NotificationCenter {
 public:
  bool reachable = true;
  platform::Authorization status = platform::Authorization::authorized;
  std::optional<platform::Error> send_error;
  std::optional<platform::Error> withdraw_error;

  bool available() override { return reachable; }
  platform::Result<platform::NotificationSettings> settings(std::chrono::milliseconds) override {
    return platform::NotificationSettings{status, platform::AlertSetting::enabled, {}};
  }
  platform::Result<void> request_authorization() override {
    ++authorization_requests;
    return {};
  }
  platform::Result<void> send(const platform::SystemNotification& n,
                              std::chrono::milliseconds) override {
    {
      std::lock_guard lock(mutex);
      sent.push_back(n);
      if (send_error) return std::unexpected(*send_error);
    }
    if (while_sending) while_sending(n);
    return {};
  }
  platform::Result<void> withdraw(const std::string& identifier,
                                  std::chrono::milliseconds) override {
    std::lock_guard lock(mutex);
    withdrawn.push_back(identifier);
    if (withdraw_error) return std::unexpected(*withdraw_error);
    return {};
  }
  bool set_response_handler(platform::ResponseHandler h) override {
    handler = std::move(h);
    return true;
  }

  // Runs as a send is answered, before the sender hears it.
  std::function<void(const platform::SystemNotification&)> while_sending;
  std::mutex mutex;
  std::vector<platform::SystemNotification> sent;
  std::vector<std::string> withdrawn;
  std::atomic<int> authorization_requests{0};
  platform::ResponseHandler handler;
};

// A file system whose syncs take `kSlowSync`, as on a busy disk: a writer
// through it has its log frames written well before its commit is visible
// to other connections.
constexpr auto kSlowSync = 300ms;

struct SlowSyncFile {
  sqlite3_file base;
  sqlite3_file* real;  // the default file system's file, right after this one
};

sqlite3_file* real_of(sqlite3_file* f) { return reinterpret_cast<SlowSyncFile*>(f)->real; }

const sqlite3_io_methods* slow_sync_methods() {
  static const sqlite3_io_methods methods = [] {
    sqlite3_io_methods m{};
    m.iVersion = 3;
    m.xClose = [](sqlite3_file* f) { return real_of(f)->pMethods->xClose(real_of(f)); };
    m.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
      return real_of(f)->pMethods->xRead(real_of(f), b, n, o);
    };
    m.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
      return real_of(f)->pMethods->xWrite(real_of(f), b, n, o);
    };
    m.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) {
      return real_of(f)->pMethods->xTruncate(real_of(f), n);
    };
    m.xSync = [](sqlite3_file* f, int flags) {
      std::this_thread::sleep_for(kSlowSync);
      return real_of(f)->pMethods->xSync(real_of(f), flags);
    };
    m.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) {
      return real_of(f)->pMethods->xFileSize(real_of(f), n);
    };
    m.xLock = [](sqlite3_file* f, int l) { return real_of(f)->pMethods->xLock(real_of(f), l); };
    m.xUnlock = [](sqlite3_file* f, int l) { return real_of(f)->pMethods->xUnlock(real_of(f), l); };
    m.xCheckReservedLock = [](sqlite3_file* f, int* r) {
      return real_of(f)->pMethods->xCheckReservedLock(real_of(f), r);
    };
    m.xFileControl = [](sqlite3_file* f, int op, void* a) {
      return real_of(f)->pMethods->xFileControl(real_of(f), op, a);
    };
    m.xSectorSize = [](sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); };
    m.xDeviceCharacteristics = [](sqlite3_file* f) {
      return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f));
    };
    m.xShmMap = [](sqlite3_file* f, int i, int size, int extend, void volatile** p) {
      return real_of(f)->pMethods->xShmMap(real_of(f), i, size, extend, p);
    };
    m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
      return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
    };
    m.xShmBarrier = [](sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); };
    m.xShmUnmap = [](sqlite3_file* f, int del) {
      return real_of(f)->pMethods->xShmUnmap(real_of(f), del);
    };
    m.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
      return real_of(f)->pMethods->xFetch(real_of(f), o, n, p);
    };
    m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) {
      return real_of(f)->pMethods->xUnfetch(real_of(f), o, p);
    };
    return m;
  }();
  return &methods;
}

// The name of the slow file system, registered once for the process.
const char* slow_sync_vfs() {
  static sqlite3_vfs vfs = [] {
    sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
    sqlite3_vfs v = *real;
    v.zName = "tarv-test-slow-sync";
    v.szOsFile = static_cast<int>(sizeof(SlowSyncFile)) + real->szOsFile;
    v.pAppData = real;
    v.xOpen = [](sqlite3_vfs* self, const char* name, sqlite3_file* f, int flags, int* out) {
      auto* wrapper = reinterpret_cast<SlowSyncFile*>(f);
      wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
      auto* underlying = static_cast<sqlite3_vfs*>(self->pAppData);
      const int rc = underlying->xOpen(underlying, name, wrapper->real, flags, out);
      wrapper->base.pMethods = wrapper->real->pMethods ? slow_sync_methods() : nullptr;
      return rc;
    };
    return v;
  }();
  static const int registered = sqlite3_vfs_register(&vfs, 0);
  (void)registered;
  return vfs.zName;
}

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto repo = repository::Repository::open(dir.path(), {});
    ASSERT_TRUE(repo) << repo.error().message();
    store = *repo;
  }

  NotificationParts parts() {
    NotificationParts p;
    p.data_dir = dir.path();
    p.repository = store;
    p.center = center;
    p.preferences = [this] { return prefs; };
    p.ui_registrations = desktops;
    p.publish = [this](json::Value v) {
      std::lock_guard lock(published_mutex);
      published.push_back(std::move(v));
      return true;
    };
    p.start_desktop = [this](const protocol::NavigationTarget& target) -> Result<void> {
      started.push_back(target);
      if (start_fails) return fail("no desktop here");
      return {};
    };
    return p;
  }

  static NotificationTiming fast() {
    NotificationTiming t;
    t.pass = 20ms;
    t.platform_limit = 200ms;
    return t;
  }

  void put(const std::string& key, const std::string& action, std::optional<std::string> platform,
           const char* vfs = nullptr) {
    json::Object target;
    target.set("host_id", "h");
    target.set("session_id", "s");
    target.set("launch_id", "l");
    target.set("turn_sequence", 1);
    json::Object doc;
    doc.set("key", key);
    doc.set("delivery_id", "d-" + key);
    doc.set("action", action);
    doc.set("state", "pending");
    if (action == "deliver") {
      doc.set("kind", "attention");
      doc.set("title", "修复登录");
      doc.set("body", "需要权限确认");
      doc.set("detail", nullptr);
    }
    if (platform) doc.set("platform_id", *platform);
    doc.set("due_ms", 0);
    doc.set("attempts", 0);
    doc.set("target", json::Value(std::move(target)));
    sql("INSERT INTO notification_outbox VALUES('" + key + "','d-" + key + "','" +
            json::write(json::Value(std::move(doc))) + "')",
        vfs);
  }

  void sql(const std::string& statement, const char* vfs = nullptr) {
    sqlite3* db = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2((dir.path() / "sessions.sqlite3").c_str(), &db, SQLITE_OPEN_READWRITE, vfs),
        SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &err), SQLITE_OK)
        << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
  }

  // The entry once the driver has settled it (null when it was removed);
  // the bound is for a hang: with every core busy a pass has taken over 2 s.
  std::optional<json::Value> settled(const std::string& key) {
    for (int i = 0; i < 1000; ++i) {
      json::Object params;
      params.set("key", key);
      auto reply = store->business_command("notification.get", json::Value(std::move(params)));
      const json::Value* entry = (*reply)->find("entry");
      if (entry->is_null()) return std::nullopt;
      const auto& state = entry->find("state")->as_string();
      if (state != "pending" && state != "dispatching") return *entry;
      if (entry->find("error_code") && entry->find("error_code")->is_string()) return *entry;
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << key << " was not settled";
    return std::nullopt;
  }

  static std::string text(const json::Value& v, std::string_view key) {
    const json::Value* f = v.find(key);
    return f && f->is_string() ? f->as_string() : "<none>";
  }

  test::TempDir dir;
  std::shared_ptr<repository::Repository> store;
  std::shared_ptr<FakeCenter> center = std::make_shared<FakeCenter>();
  settings::Settings prefs;
  std::shared_ptr<std::atomic<std::size_t>> desktops =
      std::make_shared<std::atomic<std::size_t>>(0);
  std::mutex published_mutex;
  std::vector<json::Value> published;
  std::vector<protocol::NavigationTarget> started;
  bool start_fails = false;
};

TEST_F(DriverTest, PlatformFailuresSettleByTheirKind) {
  struct Case {
    bool reachable;
    std::optional<platform::Error> error;
    std::string state, code;
  };
  platform::Error timeout("notification_delivery_timeout");
  platform::Error nested("outer");
  nested.causes.push_back("notification_delivery_timeout");
  const std::vector<Case> cases = {
      {false, std::nullopt, "failed", "notification_host_requires_app_bundle"},
      {true, timeout, "pending", "notification_delivery_timeout"},
      {true, nested, "pending", "notification_delivery_timeout"},
      {true, platform::Error("org.freedesktop.DBus.Error.ServiceUnknown"), "pending",
       "platform_delivery_failed"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto c = std::make_shared<FakeCenter>();
    c->reachable = cases[i].reachable;
    c->send_error = cases[i].error;
    center = c;
    const std::string key = "k" + std::to_string(i);
    put(key, "deliver", std::nullopt);
    NotificationDriver driver(parts(), fast());
    auto entry = settled(key);
    ASSERT_TRUE(entry);
    EXPECT_EQ(text(*entry, "state"), cases[i].state) << i;
    EXPECT_EQ(text(*entry, "error_code"), cases[i].code) << i;
  }
}

TEST_F(DriverTest, AWithdrawalWithoutTextsClosesTheNotificationItNames) {
  put("gone", "cancel", "tarv-shown-before");
  center->withdraw_error = platform::Error("org.freedesktop.DBus.Error.NoReply");
  {
    NotificationDriver driver(parts(), fast());
    auto entry = settled("gone");
    ASSERT_TRUE(entry);
    EXPECT_EQ(text(*entry, "state"), "pending");
    EXPECT_EQ(text(*entry, "error_code"), "platform_cancel_unavailable");
  }
  ASSERT_FALSE(center->withdrawn.empty());
  EXPECT_EQ(center->withdrawn.front(), "tarv-shown-before");
}

TEST_F(DriverTest, AnInAppWithdrawalTellsTheDesktopsAndRemovesTheEntry) {
  put("notice", "cancel", "in-app");
  NotificationDriver driver(parts(), fast());
  EXPECT_FALSE(settled("notice"));
  std::lock_guard lock(published_mutex);
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(json::write(published[0]),
            R"({"jsonrpc":"2.0","method":"desktop.notice_withdrawn","params":{"key":"notice"}})");
}

TEST_F(DriverTest, TheAuthorizationRequestIsMadeOnceAndNotWhileSwitchedOff) {
  center->status = platform::Authorization::not_determined;
  {
    prefs.notifications_enabled = false;
    NotificationDriver driver(parts(), fast());
    driver.request_permission_once();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(center->authorization_requests, 0);
  }
  prefs.notifications_enabled = true;
  NotificationDriver driver(parts(), fast());
  driver.request_permission_once();
  driver.request_permission_once();
  for (int i = 0; i < 100 && center->authorization_requests == 0; ++i)
    std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(center->authorization_requests, 1);
}

TEST_F(DriverTest, NavigationsReplaceEachOtherAndOnlyTheCurrentNonceIsAcknowledged) {
  NotificationDriver driver(parts(), fast());
  EXPECT_EQ(driver.pending_navigation().value(), std::nullopt);
  protocol::NavigationTarget target{"h", "s", "l", 7};
  auto first = driver.activate(target);
  auto second = driver.activate(target);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->nonce, second->nonce);
  EXPECT_EQ(driver.pending_navigation().value(), *second);
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "pending-navigation.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(driver.acknowledge_navigation(first->nonce).value(), false);
  EXPECT_EQ(driver.acknowledge_navigation(second->nonce).value(), true);
  EXPECT_EQ(driver.pending_navigation().value(), std::nullopt);
  EXPECT_EQ(driver.acknowledge_navigation(second->nonce).value(), false);
  // With no desktop connected, each navigation started the desktop.
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0], target);
}

TEST_F(DriverTest, AConnectedDesktopIsNavigatedWithoutStartingAnother) {
  desktops->store(1);
  NotificationDriver driver(parts(), fast());
  auto navigation = driver.activate({"h", "s", "l", 1});
  ASSERT_TRUE(navigation);
  EXPECT_TRUE(started.empty());
  std::lock_guard lock(published_mutex);
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(text(*published[0].find("params"), "nonce"), navigation->nonce);
  EXPECT_EQ(text(published[0], "method"), "desktop.navigate");
}

// Clicks that lead nowhere: an identifier the store does not know, and a
// delivery whose run is no session's current one. With a window connected
// each brings it to the front, navigates nowhere and starts nothing;
// without one nothing happens.
TEST_F(DriverTest, AStaleClickBringsAConnectedDesktopToTheFrontOnly) {
  put("k1", "deliver", "p1");
  const auto published_count = [&] {
    std::lock_guard lock(published_mutex);
    return published.size();
  };
  {
    NotificationDriver driver(parts(), fast());
    ASSERT_TRUE(center->handler);
    struct Case {
      const char* name;
      std::string identifier;
      std::size_t connected;
    };
    const Case cases[] = {{"unknown, connected", "nobody-knows", 1},
                          {"run gone, connected", "p1", 1},
                          {"unknown, none connected", "nobody-knows", 0}};
    for (const auto& c : cases) {
      desktops->store(c.connected);
      const auto before = published_count();
      center->handler({c.identifier, std::string(platform::default_action)});
      if (!c.connected) continue;
      for (int i = 0; i < 500 && published_count() == before; ++i)
        std::this_thread::sleep_for(10ms);
      std::lock_guard lock(published_mutex);
      ASSERT_EQ(published.size(), before + 1) << c.name;
      EXPECT_EQ(text(published.back(), "method"), "desktop.activate") << c.name;
    }
  }
  // The driver joined its routers when it ended: the last click sent nothing.
  EXPECT_EQ(published_count(), 2u);
  EXPECT_TRUE(started.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pending-navigation.json"));
}

// A click can come back while the driver still records what it showed
// (a busy machine, a user quick on the button): it still opens the run.
TEST_F(DriverTest, AClickBeforeTheNotificationIsRecordedNavigatesToItsRun) {
  domain::Session session;
  session.session_id = "s";
  session.launch_id = "l";
  session.cwd = "/work/a";
  session.executable = "/bin/sh";
  session.phase = domain::LaunchPhase::Running;
  sql("INSERT INTO sessions(session_id,launch_id,document) VALUES('s','l','" +
      json::to_text(session) + "')");
  desktops->store(1);
  center->while_sending = [this](const platform::SystemNotification& n) {
    center->handler({n.identifier, std::string(platform::default_action)});
    // The click's router runs meanwhile.
    std::this_thread::sleep_for(100ms);
  };
  const auto navigated = [&] {
    std::lock_guard lock(published_mutex);
    return std::ranges::any_of(
        published, [](const json::Value& v) { return text(v, "method") == "desktop.navigate"; });
  };
  {
    NotificationDriver driver(parts(), fast());
    ASSERT_TRUE(center->handler);
    put("k1", "deliver", std::nullopt);
    ASSERT_TRUE(settled("k1"));
    for (int i = 0; i < 500 && !navigated(); ++i) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(navigated());
  std::lock_guard lock(published_mutex);
  for (const auto& v : published) EXPECT_NE(text(v, "method"), "desktop.activate");
}

TEST_F(DriverTest, ADesktopThatCannotStartFailsTheActivationButKeepsTheNavigation) {
  start_fails = true;
  NotificationDriver driver(parts(), fast());
  auto navigation = driver.activate({"h", "s", "l", 1});
  ASSERT_FALSE(navigation);
  EXPECT_EQ(navigation.error().code, "desktop_activation_failed");
  EXPECT_TRUE(driver.pending_navigation().value().has_value());
}

TEST_F(DriverTest, AnEntryTheStoreWritesWakesTheSleepingDriver) {
  put("later", "deliver", std::nullopt);
  sql(R"(UPDATE notification_outbox SET document=json_set(document,'$.state','failed'))");
  NotificationTiming slow = fast();
  slow.pass = 1h;
  slow.safety_pass = 1h;
  NotificationDriver driver(parts(), slow);
  std::this_thread::sleep_for(50ms);  // the first pass finds nothing due
  EXPECT_TRUE(center->sent.empty());
  json::Object params;
  params.set("caller_id", "tarv-desktop");
  params.set("request_id", "r1");
  params.set("key", "later");
  params.set("delivery_id", "d-later");
  auto retried = store->business_command("notification.retry", json::Value(std::move(params)));
  ASSERT_TRUE(retried && *retried);
  auto entry = settled("later");
  ASSERT_TRUE(entry);
  EXPECT_EQ(text(*entry, "state"), "accepted");
  EXPECT_EQ(center->sent.size(), 1u);
}

TEST_F(DriverTest, AnEntryAnotherConnectionWritesIsFoundWithoutTheSafetyPass) {
  NotificationTiming slow = fast();
  slow.safety_pass = 1h;
  NotificationDriver driver(parts(), slow);
  std::this_thread::sleep_for(50ms);  // the first pass finds nothing
  put("outside", "deliver", std::nullopt);
  auto entry = settled("outside");
  ASSERT_TRUE(entry);
  EXPECT_EQ(text(*entry, "state"), "accepted");
}

// The log's watch and the request wake-up see every new entry: a driver
// with nothing due sleeps until one of them, not a safety pass at a time.
// The looks after a log change keep their times when safety passes come
// between them: an entry whose commit shows a sync after its frames (as on
// a busy disk) is still found.
TEST_F(DriverTest, ADriverWithNothingDueCostsNoWakeUps) {
  NotificationTiming slow = fast();
  slow.safety_pass = 10ms;
  NotificationDriver driver(parts(), slow);
  std::this_thread::sleep_for(100ms);  // the first pass and its follow-ups
  auto switches = [] {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
  };
  const auto before = switches();
  std::this_thread::sleep_for(300ms);
  // The sleep costs this thread one or two; a pass every 10 ms thirty.
  EXPECT_LT(switches() - before, 10);
  put("outside", "deliver", std::nullopt, slow_sync_vfs());
  auto entry = settled("outside");
  ASSERT_TRUE(entry);
  EXPECT_EQ(text(*entry, "state"), "accepted");
}

TEST_F(DriverTest, AnEntryCommittedLongAfterItReachedTheLogIsStillFound) {
  NotificationTiming slow = fast();
  slow.safety_pass = 1h;
  NotificationDriver driver(parts(), slow);
  std::this_thread::sleep_for(50ms);  // the first pass finds nothing
  // The log grows a whole sync (many passes) before the entry is visible.
  put("synced-late", "deliver", std::nullopt, slow_sync_vfs());
  auto entry = settled("synced-late");
  ASSERT_TRUE(entry);
  EXPECT_EQ(text(*entry, "state"), "accepted");
}

TEST_F(DriverTest, AnEntryWithoutATargetIsLeftAsItIs) {
  sql(R"(INSERT INTO notification_outbox VALUES('bare','d-bare','{"key":"bare","delivery_id":"d-bare","action":"deliver","state":"pending","kind":"attention","title":"t","body":"b","due_ms":0,"attempts":0}'))");
  put("whole", "deliver", std::nullopt);
  NotificationDriver driver(parts(), fast());
  ASSERT_TRUE(settled("whole"));
  json::Object params;
  params.set("key", "bare");
  auto reply = store->business_command("notification.get", json::Value(std::move(params)));
  EXPECT_EQ(text(*(*reply)->find("entry"), "state"), "pending");
  EXPECT_EQ(center->sent.size(), 1u);
}

TEST_F(DriverTest, AnUnreadablePendingFileIsAnError) {
  std::ofstream(dir.path() / "pending-navigation.json") << "{not json";
  NotificationDriver driver(parts(), fast());
  EXPECT_FALSE(driver.pending_navigation());
}

}  // namespace
}  // namespace tarv::phone
