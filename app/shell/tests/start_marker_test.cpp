// Starts that end before settling: after two in a row the remembered view
// is set aside and the window opens on defaults; a settled start clears
// the count. Real files in a private folder.

#include "shell/start_marker.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "shell/tests/temp_dir.hpp"
#include "shell/view_state.hpp"

namespace tarv::options {
namespace {

namespace fs = std::filesystem;

using app::testing::file_bytes;

void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

TEST(StartMarker, TwoUnsettledStartsSetTheViewAside) {
  struct Case {
    const char* name;
    std::optional<std::string> marker;  // none: no marker file
    bool view_restored;
    std::string marker_after;
  };
  const Case cases[] = {
      {"a first start", std::nullopt, true, "1"},
      {"after one start that ended early", "1", true, "2"},
      {"after two starts that ended early", "2", false, "1"},
      {"after more", "7", false, "1"},
      {"an unreadable count counts as none", "x", true, "1"},
      {"a negative count counts as none", "-3", true, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::testing::TempDir dir;
    write_file(dir.path() / view_state_file, R"({"cwd":"/p","sidebar_hidden":true})");
    if (c.marker) write_file(dir.path() / start_marker_file, *c.marker);
    const ViewFile view = load_view_for_start(dir.path());
    EXPECT_EQ(view.state.cwd == std::optional<std::string>("/p"), c.view_restored);
    EXPECT_EQ(view.state.sidebar_hidden, c.view_restored);
    EXPECT_EQ(view.set_aside.has_value(), !c.view_restored);
    EXPECT_EQ(fs::exists(dir.path() / view_state_file), c.view_restored);
    if (view.set_aside) {
      EXPECT_EQ(view.set_aside->file, view_state_file);
      ASSERT_TRUE(view.set_aside->kept_as.has_value());
      EXPECT_EQ(file_bytes(dir.path() / *view.set_aside->kept_as),
                R"({"cwd":"/p","sidebar_hidden":true})");
      EXPECT_NE(
          settings_file::notice_text({&*view.set_aside, 1}).find("窗口连续两次启动时意外退出"),
          std::string::npos);
    }
    EXPECT_EQ(file_bytes(dir.path() / start_marker_file), c.marker_after);
  }
}

TEST(StartMarker, StartsCountUntilOneSettles) {
  app::testing::TempDir dir;
  write_file(dir.path() / view_state_file, R"({"cwd":"/p"})");
  EXPECT_EQ(unsettled_starts(dir.path()), 0);
  EXPECT_TRUE(load_view_for_start(dir.path()).state.cwd.has_value());
  EXPECT_EQ(unsettled_starts(dir.path()), 1);
  mark_settled(dir.path());
  EXPECT_FALSE(fs::exists(dir.path() / start_marker_file));
  // Two starts that never settle, then a third that does not show the
  // view, and a fourth (after the third settled) on the defaults the file
  // now holds none of.
  EXPECT_TRUE(load_view_for_start(dir.path()).state.cwd.has_value());
  EXPECT_TRUE(load_view_for_start(dir.path()).state.cwd.has_value());
  EXPECT_EQ(unsettled_starts(dir.path()), 2);
  EXPECT_FALSE(load_view_for_start(dir.path()).state.cwd.has_value());
  mark_settled(dir.path());
  const ViewFile fourth = load_view_for_start(dir.path());
  EXPECT_FALSE(fourth.state.cwd.has_value());
  EXPECT_FALSE(fourth.set_aside.has_value());
}

TEST(StartMarker, NoViewFileMeansNothingToSetAside) {
  app::testing::TempDir dir;
  write_file(dir.path() / start_marker_file, "2");
  const ViewFile view = load_view_for_start(dir.path());
  EXPECT_FALSE(view.set_aside.has_value());
  EXPECT_EQ(file_bytes(dir.path() / start_marker_file), "1");
}

}  // namespace
}  // namespace tarv::options
