// The words of the permissions section by state, the launcher rows' detail
// line and the form's argument text, and the editor fields' first texts.

#include <gtest/gtest.h>

#include "settings/launcher_form.hpp"
#include "settings/permission_rows.hpp"

namespace tarv::app::settings {
namespace {

using integrations::Tone;

// Builds a service report with a fixed pid and three live sessions, which is why the expected
// descriptions below contain "PID 4242" and "3 个运行中会话". The arguments are the parts that change
// the badge.
protocol::CoreStatusResult status(std::string version, std::string health, std::uint64_t stale = 0,
                                  std::optional<std::string> detail = std::nullopt) {
  protocol::CoreStatusResult s;
  s.pid = 4242;
  s.version = std::move(version);
  s.runtime_mode = "external_runtime";
  s.image_health = std::move(health);
  s.image_detail = std::move(detail);
  s.live_sessions = 3;
  s.stale_holders = stale;
  return s;
}

TEST(PermissionRows, ServiceRowByState) {
  struct Case {
    bool connected;
    bool loading;
    std::optional<protocol::CoreStatusResult> status;
    std::string badge;
    Tone tone;
    std::string description_start;
  };
  // The order of precedence shows in the pairs: a lost connection wins over a held "stale" report,
  // and a held report wins over loading, so a reread does not flash "检查中". The version is left out
  // of the description when it is empty or 0.1.0. With an intact image, two stale holders still
  // turn the badge into a warning.
  const Case cases[] = {
      {false, false, status("1.2.0", "stale"), "未连接", Tone::Warning, "后台服务当前未连接"},
      {true, true, std::nullopt, "检查中", Tone::Muted, "正在检查后台服务"},
      {true, false, std::nullopt, "尚未确认", Tone::Muted, "尚未读取到后台服务状态"},
      {true, false, status("1.2.0", "stale"), "有新副本", Tone::Warning,
       "PID 4242 · v1.2.0 · 独立运行副本 · 3 个运行中会话。应用安装包已更新"},
      {true, false, status("1.2.0", "severed", 0, "文件已移走"), "需要重启", Tone::Warning,
       "PID 4242 · v1.2.0 · 独立运行副本 · 3 个运行中会话。文件已移走"},
      {true, true, status("0.1.0", "intact"), "正常运行", Tone::Success,
       "PID 4242 · 独立运行副本 · 3 个运行中会话。关闭窗口后"},
      {true, false, status("", "intact", 2), "旧会话需重启", Tone::Warning,
       "PID 4242 · 独立运行副本 · 3 个运行中会话。其中 2 个运行中会话"},
  };
  for (const auto& c : cases) {
    const auto row = service_row(c.connected, c.loading, c.status);
    EXPECT_EQ(row.badge, c.badge);
    EXPECT_EQ(row.tone, c.tone) << c.badge;
    // rfind with position 0 can match at the very start and nowhere else, so this is a prefix
    // test; the rest of the description stays free to change.
    EXPECT_EQ(row.description.rfind(c.description_start, 0), 0u) << row.description;
  }
}

// Either reason is enough: an image that is stale or severed, or a single stale holder beside an
// intact image. No report gives no advice.
TEST(PermissionRows, RestartAdvice) {
  EXPECT_FALSE(restart_advised(std::nullopt));
  EXPECT_FALSE(restart_advised(status("1.0.0", "intact")));
  EXPECT_TRUE(restart_advised(status("1.0.0", "stale")));
  EXPECT_TRUE(restart_advised(status("1.0.0", "severed")));
  EXPECT_TRUE(restart_advised(status("1.0.0", "intact", 1)));
}

TEST(PermissionRows, FolderRowByAccess) {
  struct Case {
    bool loading;
    std::optional<std::string> access;
    std::string badge;
    Tone tone;
  };
  // A known access result is shown even while loading; "检查中" appears when there is none yet.
  // "unknown" reads the same as no result once loading is over.
  const Case cases[] = {
      {true, std::nullopt, "检查中", Tone::Muted},
      {true, "granted", "可正常访问", Tone::Success},
      {false, "denied", "无访问权限", Tone::Warning},
      {false, "missing", "目录不存在", Tone::Muted},
      {false, "unknown", "尚未检查", Tone::Muted},
      {false, std::nullopt, "尚未检查", Tone::Muted},
  };
  for (const auto& c : cases) {
    const auto row = folder_row("/srv/project", c.loading, c.access);
    EXPECT_EQ(row.badge, c.badge) << c.access.value_or("none");
    EXPECT_EQ(row.tone, c.tone) << c.badge;
    EXPECT_NE(row.description.find("/srv/project"), std::string::npos) << row.description;
  }
}

TEST(PermissionRows, NotificationBadge) {
  struct Case {
    std::optional<std::string> status;
    std::optional<std::string> alert;
    std::string badge;
  };
  // The alert setting refines a granted status: "authorized" with alerts disabled is "未开横幅", not
  // "已开启". A status the code does not know falls back to "尚未确认", like no permission record at all.
  const Case cases[] = {
      {"authorized", "disabled", "未开横幅"},  {"provisional", "enabled", "已开启"},
      {"available", std::nullopt, "已开启"},   {"notdetermined", std::nullopt, "未申请"},
      {"denied", std::nullopt, "未开启"},      {"weird", std::nullopt, "尚未确认"},
      {std::nullopt, std::nullopt, "尚未确认"}};
  for (const auto& c : cases) {
    std::optional<protocol::Permission> p;
    // p stays empty for a case without a status, so that row is built from no record and not from
    // a record with an empty status.
    if (c.status) {
      p.emplace();
      p->status = *c.status;
      p->alert = c.alert;
    }
    EXPECT_EQ(notification_row(p).badge, c.badge) << c.status.value_or("none");
  }
}

// A missing keep-awake service gives "不可用" even with the preference on. Once the service is there,
// the last argument chooses between "已关闭" and "可用".
TEST(PermissionRows, LinuxServices) {
  EXPECT_EQ(portal_row(std::nullopt, true).badge, "检查中");
  EXPECT_EQ(portal_row(std::nullopt, false).badge, "尚未确认");
  EXPECT_EQ(portal_row(LinuxServices{true, false}, false).badge, "可用");
  EXPECT_EQ(portal_row(LinuxServices{false, false}, false).badge, "未找到");
  EXPECT_EQ(keep_awake_row(LinuxServices{false, false}, false, true).badge, "不可用");
  EXPECT_EQ(keep_awake_row(LinuxServices{false, true}, false, false).badge, "已关闭");
  EXPECT_EQ(keep_awake_row(LinuxServices{false, true}, false, true).badge, "可用");
}

// An installed launcher shows its resolved executable in place of the command it was set up with;
// one that is not installed shows the command and a note.
TEST(LauncherRows, DetailAndArguments) {
  api::Launcher l;
  l.command = "/opt/tools/agent";
  l.installed = false;
  EXPECT_EQ(launcher_detail(l), "/opt/tools/agent · 未检测到可执行文件");
  l.installed = true;
  l.executable = "/usr/bin/agent";
  EXPECT_EQ(launcher_detail(l), "/usr/bin/agent");

  struct Case {
    std::vector<std::string> args;
    std::string text;
  };
  // The text is a JSON array without spaces. Quotes, backslashes and newlines are escaped, while
  // Chinese text stays as it is.
  const Case cases[] = {{{}, "[]"},
                        {{"--flag", "含空格的 参数"}, "[\"--flag\",\"含空格的 参数\"]"},
                        {{"a\"b", "c\\d", "\n"}, "[\"a\\\"b\",\"c\\\\d\",\"\\n\"]"}};
  for (const auto& c : cases) EXPECT_EQ(json_list(c.args), c.text);
}

}  // namespace
}  // namespace tarv::app::settings
