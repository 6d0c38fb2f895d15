// The notification permission control's caption and request flag, and the
// panel badge's state from what was found on the machine.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "settings/badge_permission.hpp"
#include "settings/notification_permission.hpp"

namespace tarv::app::settings {
namespace {

// The caption and the request flag are checked together, since a caption that offers to request
// must go with a true flag.
TEST(NotificationPermissionControl, CaptionAndRequestByStatus) {
  struct Case {
    std::string status;
    bool via_settings;
    std::string_view label;
    bool request;
  };
  // An empty status is treated like "notdetermined". Going via system settings turns that same
  // status from a request into a recheck, and "denied" gives a recheck even without it.
  const Case cases[] = {
      {"notdetermined", false, "请求通知权限", true},
      {"notdetermined", true, "重新检查权限", false},
      {"", false, "请求通知权限", true},
      {"denied", false, "重新检查权限", false},
      {"authorized", false, "检查权限", false},
      {"available", false, "检查权限", false},
      {"provisional", true, "重新检查权限", false},
  };
  for (const auto& c : cases) {
    protocol::Permission p;
    p.status = c.status;
    p.request_via_system_settings = c.via_settings;
    EXPECT_EQ(notification_permission_label(p), c.label) << c.status;
    EXPECT_EQ(notification_permission_request(p), c.request) << c.status;
  }
}

TEST(PanelBadge, StateFromBusAndEntry) {
  // Without the bus the result is Unavailable even though a visible entry exists, so the bus is
  // considered before the entry.
  EXPECT_EQ(badge_state(false, DesktopEntry{}), BadgePermission::Unavailable);
  EXPECT_EQ(badge_state(true, std::nullopt), BadgePermission::NotRequested);
  EXPECT_EQ(badge_state(true, DesktopEntry{false}), BadgePermission::Allowed);
  EXPECT_EQ(badge_state(true, DesktopEntry{true}), BadgePermission::Off);
  for (auto s : {BadgePermission::Unavailable, BadgePermission::NotRequested,
                 BadgePermission::Allowed, BadgePermission::Off})
    EXPECT_FALSE(badge_text(s).empty());
}

TEST(PanelBadge, HiddenEntriesCountOnlyInTheirMainGroup) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // files.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("tarv-badge-entry-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "entry.desktop";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // read. Opening it again truncates, so each case starts from an empty file.
  std::ofstream(file) << "[Desktop Entry]\nName=x\n[Desktop Action y]\nNoDisplay=true\n";
  EXPECT_FALSE(read_desktop_entry(file).hidden);
  // A comment before the group and spaces around the key and the equals sign must not hide the
  // setting.
  std::ofstream(file) << "# c\n[Desktop Entry]\n NoDisplay = true\n";
  EXPECT_TRUE(read_desktop_entry(file).hidden);
  // The value decides: the key being present with false leaves the entry visible.
  std::ofstream(file) << "[Desktop Entry]\nHidden=false\n";
  EXPECT_FALSE(read_desktop_entry(file).hidden);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarv::app::settings
