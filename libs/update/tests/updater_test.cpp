/*
 * Follows an updater from its saved settings to the hand-over at quit. Updater::start reads the
 * settings and locates the app; begin_check then gives out the inputs for one check, progress
 * marks a download, and finish stores the outcome and the next due time. Only a Ready outcome lets
 * on_quit consider a hand-over. The tests call progress and finish themselves, so nothing is
 * downloaded, and they pass in the time, so nothing waits on a clock. The settings file and the
 * failure sentences are tested first.
 */
#include "tarv/update/updater.hpp"

#include <gtest/gtest.h>

#include "scratch.hpp"
#include "tarv/update/failure.hpp"
#include "tarv/update/prefs.hpp"
#include "tarv/update/tree_digest.hpp"

namespace tarv::updates {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using update::testing::make_release;
using update::testing::put;
using update::testing::slurp;
using update::testing::TempDir;

// Fixed, so that due times come out the same on every run.
const Time kNow = Time(std::chrono::seconds(1'800'000'000));

// The folder t comes first because the paths are built from it, and it is therefore destroyed
// last. The cache folder is only named here, not created.
struct World {
  TempDir t;
  fs::path data = t.path() / "data";
  fs::path cache = t.path() / "cache";
  fs::path app = t.path() / "opt" / "tarv";
  World() {
    fs::create_directories(data);
    make_release(app, "0.1.0", "linux-x86_64");
  }
  // Without arguments this starts from the installed program. Passing located as false is the one
  // way to start with no program path at all, since a missing exe is otherwise filled in.
  Updater start(std::optional<fs::path> exe = std::nullopt, bool located = true) {
    if (!exe && located) exe = app / "bin" / "tarv";
    return Updater::start({data, cache, "0.1.0", exe, kNow});
  }
};

TEST(Prefs, MissingOrBrokenFilesReadAsDefaults) {
  TempDir t;
  EXPECT_EQ(load_prefs(t.path()), Prefs{});
  // These are an empty file, a cut-off one, a list, a wrong type, a repeated key, and a pending
  // record without notes. A single bad part sends the whole file back to defaults.
  for (std::string_view bad : {"", "{", "[]", R"({"auto":1})", R"({"auto":false,"auto":true})",
                               R"({"pending":{"version":"1.0.0"}})"}) {
    put(t.path() / "updates.json", bad);
    EXPECT_EQ(load_prefs(t.path()), Prefs{}) << bad;
    // Reading must not repair the file: what was there stays, byte for byte.
    EXPECT_EQ(slurp(t.path() / "updates.json"), bad);
  }
  // Unknown keys are ignored and a missing pending means none, so this file is good and its auto
  // setting counts.
  put(t.path() / "updates.json", R"({"auto":false,"other":1})");
  EXPECT_EQ(load_prefs(t.path()), (Prefs{false, std::nullopt}));
}

TEST(Prefs, WritesPrettyInKeyOrderAndReadsBack) {
  TempDir t;
  const Prefs p{false, Pending{"0.2.0", {"一", "two"}}};
  save_prefs(t.path(), p);
  // The exact text is fixed: two spaces of indent, characters beyond ASCII left unescaped, and no
  // newline at the end.
  EXPECT_EQ(
      slurp(t.path() / "updates.json"),
      "{\n  \"auto\": false,\n  \"pending\": {\n    \"version\": \"0.2.0\",\n    \"notes\": [\n"
      "      \"一\",\n      \"two\"\n    ]\n  }\n}");
  EXPECT_EQ(load_prefs(t.path()), p);
  save_prefs(t.path(), Prefs{});
  // Having no pending version is written as null and not left out.
  EXPECT_EQ(slurp(t.path() / "updates.json"), "{\n  \"auto\": true,\n  \"pending\": null\n}");
  // Replaced through a sibling: nothing else is left in the folder.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(t.path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(Failure, MapsEachCodeToItsSentence) {
  struct Case {
    std::string error;
    std::string_view text;
  };
  // Fetch errors share one code and are told apart by the text after it. Curl's 6, 7 and 28 mean
  // no connection, 1 a refused protocol, and 60 and 77 certificate trouble, while 22 and an
  // overrun get the sentence about trying later. Codes without a sentence of their own, and errors
  // with no code at all, get the general one.
  for (const auto& c : std::vector<Case>{
           {"update_fetch_failed: curl: (7) refused",
            "暂时无法连接更新服务，请检查网络或稍后重试。"},
           {"update_fetch_failed: curl: (6) Could not resolve host: updates.invalid",
            "暂时无法连接更新服务，请检查网络或稍后重试。"},
           {"update_fetch_failed: curl: (28) Connection timed out after 15001 milliseconds",
            "暂时无法连接更新服务，请检查网络或稍后重试。"},
           {"update_fetch_failed: only https addresses are fetched",
            "更新地址不是安全的 https 地址，已拒绝连接。"},
           {"update_fetch_failed: curl: (1) Protocol \"http\" not supported",
            "更新地址不是安全的 https 地址，已拒绝连接。"},
           {"update_fetch_failed: curl: (60) SSL certificate problem: self-signed certificate",
            "无法验证更新服务的证书，已拒绝连接，请检查系统时间和网络环境。"},
           {"update_fetch_failed: curl: (77) error setting certificate file: /none.pem",
            "无法验证更新服务的证书，已拒绝连接，请检查系统时间和网络环境。"},
           {"update_fetch_failed: curl: (22) The requested URL returned error: 404",
            "更新服务暂时没有给出更新信息，稍后会自动重试。"},
           {"update_fetch_failed: curl did not finish in time",
            "更新服务暂时没有给出更新信息，稍后会自动重试。"},
           {"update_manifest_invalid", "暂时无法读取更新信息，稍后会自动重试。"},
           {"update_version_invalid", "暂时无法读取更新信息，稍后会自动重试。"},
           {"update_signature_invalid", "无法验证更新信息，已取消下载，稍后会自动重试。"},
           {"update_signature_mismatch", "无法验证更新信息，已取消下载，稍后会自动重试。"},
           {"update_payload_mismatch", "下载的安装包不完整，已自动清理，稍后会重试。"},
           {"update_app_missing", "新版本校验未通过，未安装，稍后会重试。"},
           {"update_team_mismatch", "新版本校验未通过，未安装，稍后会重试。"},
           {"update_version_mismatch", "新版本校验未通过，未安装，稍后会重试。"},
           {"update_not_notarized", "新版本未能通过系统安全验证，未安装，稍后会重试。"},
           {"update_unpack_failed", "检查更新失败，请稍后重试。"},
           {"update_public_key_invalid", "检查更新失败，请稍后重试。"},
           {"No such file or directory", "检查更新失败，请稍后重试。"},
       })
    EXPECT_EQ(failure(update::Error(c.error)), c.text) << c.error;
  // Detail added behind the code must not disturb the match.
  EXPECT_EQ(failure(update::fail("update_payload_mismatch", "short")),
            "下载的安装包不完整，已自动清理，稍后会重试。");
}

TEST(Updater, StartsIdleWhenLocatedAndUnavailableOtherwise) {
  World w;
  Updater u = w.start();
  EXPECT_EQ(u.state().phase, Phase{Idle{}});
  EXPECT_EQ(u.state().install, (Install{w.app, "linux-x86_64"}));
  // The first check waits 8 seconds after the start. The limit is inclusive: at 7 seconds nothing
  // is due, at exactly 8 it is.
  EXPECT_EQ(u.state().due, kNow + 8s);
  EXPECT_TRUE(u.state().automatic);
  EXPECT_FALSE(u.check_due(kNow + 7s));
  EXPECT_TRUE(u.check_due(kNow + 8s));

  // Not knowing the program's path and running from a build folder are told apart by their texts,
  // though both end as Unavailable.
  Updater unknown = w.start(std::nullopt, false);
  EXPECT_EQ(unknown.state().phase, Phase{Unavailable{"当前安装状态异常，暂无法自动更新。"}});
  Updater dev = w.start(w.t.path() / "build" / "app" / "tarv");
  EXPECT_EQ(dev.state().phase, Phase{Unavailable{"当前为本地开发版本，不支持自动更新。"}});
  // Unavailable closes every way in: no check falls due, none can be begun by hand, and quitting
  // hands nothing over.
  EXPECT_FALSE(dev.check_due(kNow + 1h));
  EXPECT_FALSE(dev.begin_check(update::Feed{}));
  EXPECT_FALSE(dev.on_quit(kNow));
}

TEST(Updater, PendingRecordOfTheRunningVersionBecomesTheInstalledNotes) {
  World w;
  // The record names the version now running, so that update has arrived. Its notes move into the
  // state and the record is cleared on disk, so they are taken up once.
  save_prefs(w.data, Prefs{true, Pending{"0.1.0", {"新功能"}}});
  Updater u = w.start();
  EXPECT_EQ(u.state().installed_notes, std::vector<std::string>{"新功能"});
  EXPECT_EQ(load_prefs(w.data), Prefs{});

  // 0.3.0 is not the running version, so the record must wait, and the file is not even rewritten.
  save_prefs(w.data, Prefs{true, Pending{"0.3.0", {"later"}}});
  const std::string before = slurp(w.data / "updates.json");
  Updater other = w.start();
  EXPECT_FALSE(other.state().installed_notes);
  EXPECT_EQ(slurp(w.data / "updates.json"), before);
}

TEST(Updater, AutomaticOffNeverDueUntilSwitchedOn) {
  World w;
  save_prefs(w.data, Prefs{false, std::nullopt});
  Updater u = w.start();
  EXPECT_FALSE(u.check_due(kNow + 24h));
  // An immediate check still runs.
  EXPECT_TRUE(u.begin_check(update::Feed{}));
  u.finish(Found{Current{}}, kNow + 10s);
  // With automatic checks on, a success puts the next one 6 hours off. Switching on overrides that
  // and makes a check due at this very moment; the choice is also saved at once.
  u.set_auto(true, kNow + 20s);
  EXPECT_TRUE(load_prefs(w.data).automatic);
  EXPECT_TRUE(u.check_due(kNow + 20s));
}

TEST(Updater, GateProgressAndOutcomes) {
  World w;
  Updater u = w.start();
  auto in = u.begin_check(update::Feed{"https://x/latest.json", "k", std::nullopt});
  ASSERT_TRUE(in);
  // Platform, cache folder and version come from what the updater found at its start; the caller
  // brings only the feed.
  EXPECT_EQ(in->platform, "linux-x86_64");
  EXPECT_EQ(in->cache_dir, w.cache);
  EXPECT_EQ(in->current_version, "0.1.0");
  EXPECT_EQ(u.state().phase, Phase{Checking{}});
  EXPECT_FALSE(u.begin_check(update::Feed{}));  // one check at a time
  u.progress("0.2.0");
  EXPECT_EQ(u.state().phase, Phase{Downloading{"0.2.0"}});
  // The gate stays shut while downloading too, not just in the Checking phase.
  EXPECT_FALSE(u.begin_check(update::Feed{}));

  const Ready ready{"0.2.0", {"n"}, w.cache / "0.2.0" / "app" / "tarv"};
  u.finish(Found{ready}, kNow + 1min);
  EXPECT_EQ(u.state().phase, Phase{ready});
  EXPECT_EQ(u.ready_version(), "0.2.0");
  // The record goes to disk as soon as the version is ready, so that the first start of 0.2.0 can
  // find its notes.
  EXPECT_EQ(load_prefs(w.data).pending, (Pending{"0.2.0", {"n"}}));
  EXPECT_EQ(u.state().checked_at, kNow + 1min);
  // The 6 hours run from the end of the check.
  EXPECT_EQ(u.state().due, kNow + 1min + 6h);

  // A progress message after the outcome changes nothing.
  u.progress("0.3.0");
  // Falling back to Downloading would lose the ready version, and on_quit would then start
  // nothing.
  EXPECT_EQ(u.state().phase, Phase{ready});
}

TEST(Updater, FailuresBackOffAndOneSuccessResets) {
  World w;
  Updater u = w.start();
  // The waits after the first, second and third failure; from then on it stays at 60 minutes.
  const std::vector<std::chrono::seconds> waits = {5min, 15min, 60min, 60min};
  Time t = kNow;
  for (auto wait : waits) {
    ASSERT_TRUE(u.begin_check(update::Feed{}));
    // Moving the time on before each finish shows that the wait counts from the failure and not
    // from the start of the check.
    t += 1h;
    u.finish(std::unexpected(update::Error("update_fetch_failed: curl: (7) Failed to connect")), t);
    EXPECT_EQ(u.state().due, t + wait);
    EXPECT_EQ(u.state().phase, Phase{Failed{"暂时无法连接更新服务，请检查网络或稍后重试。"}});
  }
  EXPECT_EQ(u.state().failures, 4u);
  ASSERT_TRUE(u.begin_check(update::Feed{}));
  // One success clears the count, and the next check follows the normal 6 hours instead of the
  // hour that four failures had earned.
  u.finish(Found{Current{}}, t);
  EXPECT_EQ(u.state().failures, 0u);
  EXPECT_EQ(u.state().due, t + 6h);
  EXPECT_EQ(u.state().phase, Phase{UpToDate{}});
}

TEST(Updater, QuitStartsNoHandOverUnlessReady) {
  World w;
  Updater u = w.start();
  EXPECT_FALSE(u.on_quit(kNow));
  ASSERT_TRUE(u.begin_check(update::Feed{}));
  u.progress("0.2.0");
  // A download under way is not enough, any more than the idle state before it.
  EXPECT_FALSE(u.on_quit(kNow));
  // Ready, but the staged folder is not there any more: proved again, refused.
  u.finish(Found{Ready{"0.2.0", {}, w.cache / "0.2.0" / "app" / "tarv"}}, kNow);
  EXPECT_FALSE(u.on_quit(kNow));
  EXPECT_TRUE(fs::exists(w.app / "release.json"));
}

TEST(Updater, AStagedFolderChangedAfterItsCheckIsNotHandedOver) {
  World w;
  Updater u = w.start();
  const fs::path dir = w.cache / "0.2.0";
  const fs::path app = staged_app(dir);
  make_release(app, "0.2.0", "linux-x86_64");
  // No ready marker is written here, and accept does not ask for one.
  put(dir / "tree.sha256", *update::tree_digest(app));
  ASSERT_TRUE(accept(app, "0.2.0", "linux-x86_64"));
  ASSERT_TRUE(u.begin_check(update::Feed{}));
  u.finish(Found{Ready{"0.2.0", {}, app}}, kNow);
  // The version and platform in release.json stay right, so only the tree digest can give this
  // change away. It comes after finish, so on_quit has to check again instead of relying on the
  // Ready phase.
  put(app / "bin" / "tarv", "#!/bin/sh\necho replaced\n", true);
  EXPECT_FALSE(u.on_quit(kNow));
  // The refusal comes before any install log is made, and the installed 0.1.0 stays in place.
  EXPECT_FALSE(fs::exists(w.cache / "install.log"));
  EXPECT_NE(slurp(w.app / "release.json").find("0.1.0"), std::string::npos);
}

}  // namespace
}  // namespace tarv::updates
