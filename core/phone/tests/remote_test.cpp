// The registry of paired phones on a real data directory: the host key
// file, the paired-phone list, revocation and live sessions, presence.
#include "tarv/phone/remote.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "tarv/phone/host_key.hpp"
#include "tarv/phone/private_file.hpp"
#include "tarv/remote/base64.hpp"
#include "temp_dir.hpp"

namespace tarv::phone {
namespace {
namespace fs = std::filesystem;
using test::TempDir;

// Keeps just the nine permission bits, so the result compares directly with an octal value such as
// 0700. For a missing path st stays zeroed and the result is 0, which fails those comparisons.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// Leaves can_input and last_seen_ms at their defaults; the exact text expected of the saved list
// depends on that.
StoredDevice phone(std::string id, std::string name, std::int64_t paired_ms) {
  StoredDevice d;
  d.device = std::move(id);
  d.name = std::move(name);
  d.paired_ms = paired_ms;
  return d;
}

struct Recorder {
  std::vector<std::string> methods;
  // The returned callback holds a pointer to this Recorder, so the Recorder must stay in place and
  // outlive the Remote that publishes through it. In the fixture it does: events_ is a member,
  // while the remotes are locals of the test body.
  Publish publish() {
    return
        [this](json::Value n) { methods.emplace_back(n.as_object().find("method")->as_string()); };
  }
};

class RemoteTest : public ::testing::Test {
 protected:
  // Each call opens the same directory again, so a second make() in a test stands for a restart
  // that knows only what is on disk. A failed create is recorded as a test failure and gives
  // nullptr.
  std::shared_ptr<Remote> make() {
    auto r = Remote::create(dir_.path(), "wss://relay.example", events_.publish());
    EXPECT_TRUE(r) << (r ? "" : r.error().text());
    return r ? *r : nullptr;
  }
  fs::path folder() const { return dir_.path() / "remote"; }
  void put(const char* name, std::string_view text) {
    fs::create_directories(folder());
    // Remote::create refuses a folder that others can read, so the mode is set here whatever the
    // umask left.
    fs::permissions(folder(), fs::perms::owner_all);
    std::ofstream(folder() / name) << text;
  }
  // Returns the full error text, context and code together. Success gives "ok", so an unexpected
  // success shows up as a plain mismatch.
  std::string create_error() {
    auto r = Remote::create(dir_.path(), "wss://relay.example", {});
    return r ? "ok" : r.error().text();
  }

  TempDir dir_;
  Recorder events_;
};

TEST_F(RemoteTest, FreshDirectoryGetsPrivateFolderAndKeyButNoDeviceList) {
  auto remote = make();
  EXPECT_EQ(mode_of(folder()), 0700u);
  EXPECT_EQ(mode_of(folder() / "host.key"), 0600u);
  auto text = read_whole(folder() / "host.key", 4096);
  ASSERT_TRUE(text);
  // 32 key bytes make 11 base64 groups, the last one padded, so 44 characters; the newline is the
  // 45th.
  ASSERT_EQ(text->size(), 45u);
  EXPECT_EQ(text->back(), '\n');
  EXPECT_EQ(*remote::unb64(text->substr(0, 44)), remote->host_key().secret());
  EXPECT_FALSE(fs::exists(folder() / "devices.json"));

  // The same key on the next start.
  EXPECT_EQ(make()->host_key().secret(), remote->host_key().secret());
}

TEST_F(RemoteTest, HostKeyFileIsReadTrimmedAndNeverReplaced) {
  remote::Bytes32 secret{};
  secret.fill(0x42);
  // Whitespace on both sides, including blank lines, must not change the key that is read.
  put("host.key", "\n  " + remote::b64(secret) + "  \n\n");
  EXPECT_EQ(make()->host_key().secret(), secret);

  // Three ways to be unusable: not base64, one byte short, and empty. 31 bytes also encode to 44
  // characters, so the second case is caught only by checking the decoded length.
  for (std::string bad :
       {std::string("not a key"), remote::b64(std::vector<std::uint8_t>(31, 1)), std::string("")}) {
    put("host.key", bad);
    EXPECT_EQ(create_error(), "remote host key unreadable: remote_key_invalid") << bad;
    // The refused file must keep its exact bytes; writing a new key over it would lose whatever
    // the user could still recover.
    EXPECT_EQ(*read_whole(folder() / "host.key", 4096), bad);
  }
}

TEST_F(RemoteTest, HostKeyThatCannotBeReadIsAnErrorNotANewKey) {
  fs::create_directories(folder() / "host.key");  // exists, but reading fails
  fs::permissions(folder(), fs::perms::owner_all);
  EXPECT_EQ(create_error(), "remote host key unreadable: not_a_regular_file: a directory");
  EXPECT_TRUE(fs::is_directory(folder() / "host.key"));
}

TEST_F(RemoteTest, FolderMustBePrivateAndReal) {
  fs::create_directories(folder());
  // The mode becomes 0740: a single group bit is enough for a refusal.
  fs::permissions(folder(), fs::perms::owner_all | fs::perms::group_read);
  EXPECT_EQ(create_error(), "data directory must be private (mode 0700)");
  // fs::remove takes only an empty directory, so this also needs the refused create to have put
  // nothing inside. The name has to be free for the link below.
  fs::remove(folder());
  fs::create_directories(dir_.path() / "elsewhere");
  fs::create_directory_symlink(dir_.path() / "elsewhere", folder());
  EXPECT_EQ(create_error(), "data directory must be an owned real directory");
}

TEST_F(RemoteTest, InputRightIsOnlyWhatTheFileSays) {
  // The right to type is absent in the first entry, explicitly false in the second and true in the
  // third. An absent key must read as false, and neither the unknown key nor the null last_seen_ms
  // may cost the list its entries.
  put("devices.json", R"({"devices": [
      {"device": "a", "name": "A", "paired_ms": 1},
      {"device": "b", "name": "B", "paired_ms": 2, "can_input": false, "unknown": 1},
      {"device": "c", "name": "C", "paired_ms": 3, "can_input": true, "last_seen_ms": null}]})");
  auto list = make()->devices();
  ASSERT_EQ(list.devices.size(), 3u);
  EXPECT_FALSE(list.devices[0].can_input);
  EXPECT_FALSE(list.devices[1].can_input);
  EXPECT_TRUE(list.devices[2].can_input);
  EXPECT_EQ(list.relay, "off");
}

TEST_F(RemoteTest, UnreadableDeviceListStartsEmptyAndIsKeptAside) {
  // An entry without paired_ms, an entry with a repeated key, and text that is not JSON. In the
  // first, one incomplete entry is enough to reject the whole list.
  std::vector<std::string> texts = {
      R"({"devices": [{"device": "a", "name": "A"}]})",
      R"({"devices": [{"device": "a", "device": "b", "name": "A", "paired_ms": 1}]})", "garbage"};
  for (const auto& text : texts) {
    put("devices.json", text);
    EXPECT_TRUE(make()->devices().devices.empty()) << text;
    // Opening only moves the bad file away; no empty list is written in its place.
    EXPECT_FALSE(fs::exists(folder() / "devices.json")) << text;
  }
  // Every list the user had is still there, beside the name.
  std::vector<std::string> kept;
  for (const auto& e : fs::directory_iterator(folder()))
    if (e.path().filename().string().ends_with(".damaged"))
      kept.push_back(*read_whole(e.path(), 1024 * 1024));
  // Directory order is unspecified, so both sides are sorted. Finding all three texts also proves
  // that a later damaged file does not overwrite an earlier one.
  std::ranges::sort(kept);
  std::ranges::sort(texts);
  EXPECT_EQ(kept, texts);
}

TEST_F(RemoteTest, SavedListIsPrivatePrettyAndLeavesOutEmptyKeys) {
  auto remote = make();
  ASSERT_TRUE(remote->add_device(phone("d1", "手机", 5)));
  EXPECT_EQ(mode_of(folder() / "devices.json"), 0600u);
  EXPECT_EQ(*read_whole(folder() / "devices.json", 1024 * 1024),
            "{\n  \"devices\": [\n    {\n      \"device\": \"d1\",\n      \"name\": \"手机\",\n"
            "      \"paired_ms\": 5,\n      \"can_input\": false\n    }\n  ]\n}");
  EXPECT_FALSE(fs::exists(folder() / "devices.json.new"));
  EXPECT_EQ(make()->stored_devices(), remote->stored_devices());
}

TEST_F(RemoteTest, RevokeEndsLiveSessionsAndForgetsThePhone) {
  auto remote = make();
  ASSERT_TRUE(remote->add_device(phone("d1", "P", 1)));
  int aborted = 0;
  // A session counts as live for as long as its returned handle is held, so both handles are kept
  // in variables.
  auto s1 = remote->connected("d1", {1, [&] { ++aborted; }});
  auto s2 = remote->connected("d1", {2, [&] { ++aborted; }});
  EXPECT_TRUE(remote->device("d1")->connected);
  EXPECT_TRUE(remote->device("d1")->last_seen_ms.has_value());

  s1.reset();
  EXPECT_TRUE(remote->device("d1")->connected);  // the second is still live

  ASSERT_TRUE(remote->revoke("d1"));
  // s1 had already ended through reset(), so revoking calls only the abort of s2: one call, not
  // two.
  EXPECT_EQ(aborted, 1);
  EXPECT_FALSE(remote->device("d1"));
  EXPECT_EQ(remote->revoke("d1").error().code, "remote_device_unknown");
  EXPECT_TRUE(make()->devices().devices.empty());
}

TEST_F(RemoteTest, RevokeEndsSessionsEvenWhenSavingFails) {
  auto remote = make();
  ASSERT_TRUE(remote->add_device(phone("d1", "P", 1)));
  bool aborted = false;
  auto seen = remote->connected("d1", {7, [&] { aborted = true; }});
  // A directory in place of the list makes the rename fail.
  fs::remove(folder() / "devices.json");
  fs::create_directories(folder() / "devices.json" / "x");
  auto r = remote->revoke("d1");
  ASSERT_FALSE(r);
  EXPECT_TRUE(aborted);
  // The failed save is reported, yet the running registry has already dropped the phone.
  // Revocation must not wait for the disk to cooperate.
  EXPECT_FALSE(remote->device("d1"));
}

TEST_F(RemoteTest, LinkStateIsAnnouncedOnlyWhenItChanges) {
  auto remote = make();
  // Drops anything published during start-up, so the single entry expected below comes from
  // set_state alone.
  events_.methods.clear();
  remote->set_state("failed", "relay closed");
  remote->set_state("failed", "relay closed");
  EXPECT_EQ(events_.methods, std::vector<std::string>{"remote.changed"});
  auto list = remote->devices();
  EXPECT_EQ(list.relay, "failed");
  EXPECT_EQ(list.error, "relay closed");
}

TEST(RemotePresence, ActiveOnlyWithinAMinuteAndUnderTwoMinutesIdle) {
  TempDir dir;
  // The steady clock reads this shared value, so the test moves time by hand and needs no
  // sleeping. Wall time stays fixed.
  auto mono = std::make_shared<std::chrono::steady_clock::time_point>();
  Clock clock{[] { return std::int64_t{1'000'000}; }, [mono] { return *mono; }};
  auto remote = *Remote::create(dir.path(), "wss://r", {}, clock);
  // Before the first presence report the desktop counts as inactive, even when connected.
  EXPECT_FALSE(remote->desktop_is_active(true));

  remote->update_desktop_presence(true, 119, std::nullopt);
  EXPECT_TRUE(remote->desktop_is_active(true));
  EXPECT_FALSE(remote->desktop_is_active(false));
  *mono += std::chrono::seconds(60);
  // The age limit is inclusive: a report exactly 60 s old still counts, and at 60.001 s it no
  // longer does.
  EXPECT_TRUE(remote->desktop_is_active(true));
  *mono += std::chrono::milliseconds(1);
  EXPECT_FALSE(remote->desktop_is_active(true));

  // A new report restarts the age, so the refusal below is due to the idle time alone: 119 passes,
  // 120 does not.
  remote->update_desktop_presence(true, 120, std::nullopt);
  EXPECT_FALSE(remote->desktop_is_active(true));
  remote->update_desktop_presence(false, std::nullopt, "s1");
  EXPECT_FALSE(remote->desktop_is_active(true));
  // An active window with no idle value counts as in use.
  remote->update_desktop_presence(true, std::nullopt, "s1");
  EXPECT_TRUE(remote->desktop_is_active(true));
}

TEST(RemotePresence, ViewingOnlyTheFocusedSessionOfAnActiveWindow) {
  TempDir dir;
  auto mono = std::make_shared<std::chrono::steady_clock::time_point>();
  Clock clock{[] { return std::int64_t{1'000'000}; }, [mono] { return *mono; }};
  auto remote = *Remote::create(dir.path(), "wss://r", {}, clock);
  EXPECT_FALSE(remote->desktop_is_viewing("s1", true));
  struct Case {
    const char* name;
    bool active;
    std::optional<std::uint64_t> idle;
    std::optional<std::string> viewing;
    bool connected;
    bool s1;
  };
  // The first row meets every condition, and each later row breaks exactly one of them. The clock
  // stands still here, so no row fails through age.
  for (const Case& c : {Case{"active on s1", true, 3, "s1", true, true},
                        Case{"active on s2", true, 3, "s2", true, false},
                        Case{"active on none", true, 3, std::nullopt, true, false},
                        Case{"inactive on s1", false, 3, "s1", true, false},
                        Case{"away on s1", true, 120, "s1", true, false},
                        Case{"disconnected on s1", true, 3, "s1", false, false}}) {
    remote->update_desktop_presence(c.active, c.idle, c.viewing);
    EXPECT_EQ(remote->desktop_is_viewing("s1", c.connected), c.s1) << c.name;
  }
  remote->update_desktop_presence(true, 3, "s1");
  *mono += std::chrono::seconds(61);
  EXPECT_FALSE(remote->desktop_is_viewing("s1", true));
}

}  // namespace
}  // namespace tarv::phone
