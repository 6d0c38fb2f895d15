// The one warning that says which files were set aside at start: it waits
// for a free status line, names each file once and grows while on screen.
#include "shell/set_aside_notice.hpp"

#include <gtest/gtest.h>

namespace tarv::app {
namespace {

using settings_file::SetAside;

const SetAside view{"desktop-view.json", "line 1: expected value", "desktop-view.json.a.damaged"};
const SetAside prefs{"preferences.json", "invalid_preferences: x", "preferences.json.b.damaged"};
const SetAside phones{"remote/devices.json", "invalid_devices: y", "devices.json.c.damaged"};

std::string text(std::initializer_list<SetAside> items) {
  return settings_file::notice_text(std::vector<SetAside>(items));
}

TEST(SetAsideNotice, WaitsForAFreeLineAndSaysEachFileOnce) {
  SetAsideNotice n;
  EXPECT_EQ(n.take("", true), std::nullopt);  // nothing to say
  const SetAside first[] = {prefs};
  n.add(first);
  // A busy line keeps it waiting, however often it is asked.
  EXPECT_EQ(n.take("正在连接后台服务…", false), std::nullopt);
  EXPECT_EQ(n.take("正在连接后台服务…", false), std::nullopt);
  EXPECT_EQ(n.take("", true), text({prefs}));
  // Said: the service reports it again at every status, and it is not said again.
  n.add(first);
  EXPECT_EQ(n.take("", true), std::nullopt);
}

TEST(SetAsideNotice, AFileKnownWhileTheNoticeShowsJoinsIt) {
  SetAsideNotice n;
  const SetAside window_files[] = {view};
  const SetAside service_files[] = {prefs, phones};
  n.add(window_files);
  const auto shown = n.take("", true);
  ASSERT_EQ(shown, text({view}));
  n.add(service_files);
  // The line shows this notice: not free, and still replaced by one with all.
  EXPECT_EQ(n.take(*shown, false), text({view, prefs, phones}));
}

TEST(SetAsideNotice, AFileKnownAfterTheNoticeWasReplacedIsSaidAlone) {
  SetAsideNotice n;
  const SetAside window_files[] = {view};
  const SetAside service_files[] = {prefs};
  n.add(window_files);
  ASSERT_TRUE(n.take("", true));
  n.add(service_files);
  EXPECT_EQ(n.take("已复制", false), std::nullopt);
  EXPECT_EQ(n.take("", true), text({prefs}));
}

}  // namespace
}  // namespace tarv::app
