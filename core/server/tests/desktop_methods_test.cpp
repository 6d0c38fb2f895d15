// The desktop's methods of the dispatcher on a real preferences file and a
// real store: theme propagation after every write and on presence reports,
// and the navigation checks before anything is handed over.
#include <gtest/gtest.h>

#include "../../repository/tests/store_fixture.hpp"
#include "desktop/desktop_methods.hpp"
#include "tarv/phone/settings_store.hpp"

namespace tarv::server {
namespace {

using namespace repository::testing;

// Records what the methods hand over; "next" answers every other name.
class Recorder final : public ServicesDispatcher, public Navigator {
 public:
  Result<json::Value> run(std::string_view method, const json::Value&) override {
    passed_on.emplace_back(method);
    return json::Value("next");
  }
  Result<protocol::Navigation> activate(const protocol::NavigationTarget& target) override {
    activated.push_back(target);
    return protocol::Navigation{"00000000-0000-4000-8000-000000000001", target};
  }
  Result<std::optional<protocol::Navigation>> pending() override { return std::nullopt; }
  Result<bool> acknowledge(std::string_view) override { return false; }

  std::vector<std::string> passed_on;
  std::vector<protocol::NavigationTarget> activated;
};

class DesktopMethods : public ::testing::Test {
 protected:
  void SetUp() override {
    repo = open_store(dir);
    session = launched(*repo, open_request("r1"));
    auto store = phone::SettingsStore::open(dir.path());
    ASSERT_TRUE(store);
    settings = std::shared_ptr<phone::SettingsStore>(std::move(*store));
    desktop = std::make_shared<DesktopLink>();
    desktop->set_navigator(recorder);
    methods = with_desktop_methods(
        recorder, DesktopMethodParts{settings, desktop, repo,
                                     [this](std::string_view t) { themes.emplace_back(t); }});
  }
  Result<json::Value> call(std::string_view method, const std::string& params) {
    return methods->run(method, parse(params));
  }
  std::string refusal(const Result<json::Value>& r) { return r ? "" : r.error().message; }

  TempDir dir;
  std::shared_ptr<repository::Repository> repo;
  repository::Session session;
  std::shared_ptr<phone::SettingsStore> settings;
  std::shared_ptr<DesktopLink> desktop;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  std::shared_ptr<ServicesDispatcher> methods;
  std::vector<std::string> themes;
};

TEST_F(DesktopMethods, EveryWriteAppliesAKnownStoredThemeAgain) {
  EXPECT_EQ(refusal(call("settings.update", "{}")), "settings_patch_required");
  EXPECT_EQ(refusal(call("settings.update", R"({"patch":[1]})")),
            "settings_patch_must_be_an_object");
  // "system" names no theme of its own.
  ASSERT_TRUE(call("settings.update", R"({"patch":{"confirm_paste":false}})"));
  EXPECT_TRUE(themes.empty());
  ASSERT_TRUE(call("settings.update", R"({"patch":{"terminal_theme":"dark"}})"));
  ASSERT_TRUE(call("settings.update", R"({"patch":{"confirm_paste":true}})"));
  EXPECT_EQ(themes, (std::vector<std::string>{"dark", "dark"}));
  // A refused patch writes nothing and pushes nothing.
  EXPECT_FALSE(call("settings.update", R"({"patch":{"terminal_font_size":99}})"));
  EXPECT_EQ(themes.size(), 2u);
  auto read = call("settings.get", "{}");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->find("settings")->find("terminal_theme")->as_string(), "dark");
}

TEST_F(DesktopMethods, PresenceRecordsTheReportAndATheme) {
  ASSERT_TRUE(call("desktop.presence", R"({"active":true,"idle_secs":4})"));
  EXPECT_TRUE(themes.empty());
  ASSERT_TRUE(desktop->presence());
  EXPECT_EQ(desktop->presence()->idle_secs, 4u);
  auto answer = call("desktop.presence", R"({"active":false,"theme":"black"})");
  ASSERT_TRUE(answer);
  EXPECT_EQ(json::write(*answer), R"({"ok":true})");
  EXPECT_EQ(themes, std::vector<std::string>{"black"});
  EXPECT_FALSE(desktop->presence()->active);
  EXPECT_TRUE(refusal(call("desktop.presence", R"({"active":1})")).starts_with("invalid_params"));
}

TEST_F(DesktopMethods, NavigationIsCheckedBeforeItIsHandedOver) {
  const std::string host = repo->host_id();
  const auto target = [&](const std::string& h, const std::string& s, const std::string& l) {
    return R"({"host_id":")" + h + R"(","session_id":")" + s + R"(","launch_id":")" + l +
           R"(","turn_sequence":1})";
  };
  EXPECT_EQ(
      refusal(call("desktop.navigate", target("other", session.session_id, session.launch_id))),
      "navigation_host_mismatch");
  EXPECT_EQ(refusal(call("desktop.navigate", target(host, "another", session.launch_id))),
            "navigation_launch_mismatch");
  EXPECT_EQ(refusal(call("desktop.navigate", target(host, session.session_id, "none"))),
            "unknown_launch");
  EXPECT_FALSE(call("desktop.navigate", R"({"target":{"host_id":1}})"));
  EXPECT_TRUE(recorder->activated.empty());
  // The same members at the top level or under "target".
  ASSERT_TRUE(call("desktop.navigate", target(host, session.session_id, session.launch_id)));
  auto nested = call("desktop.navigate",
                     R"({"target":)" + target(host, session.session_id, session.launch_id) + "}");
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->find("navigation")->find("target")->find("launch_id")->as_string(),
            session.launch_id);
  EXPECT_EQ(recorder->activated.size(), 2u);
  EXPECT_EQ(refusal(call("desktop.navigation.ack", "{}")), "nonce_required");
  EXPECT_TRUE(call("settings.bogus", "{}"));
  EXPECT_EQ(recorder->passed_on, std::vector<std::string>{"settings.bogus"});
}

}  // namespace
}  // namespace tarv::server
