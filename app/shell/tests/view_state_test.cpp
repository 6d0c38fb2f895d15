/*
 * Checks the view-state JSON conversion and the start-up theme lookup through their public
 * functions. The view-state cases work on strings in memory and compare the writer's exact text,
 * so key order and spelling are part of what they pin. The theme case needs real files and writes
 * them into a temporary directory that is removed when the test ends.
 */
#include "shell/view_state.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "shell/tests/temp_dir.hpp"
#include "shell/theme_preference.hpp"

namespace tarv::options {
namespace {

// The layout mode is absent from the expected text because its default, Auto, is erased on
// writing. A new field written by default, or a changed field order, fails here.
TEST(ViewState, DefaultRecordWritesTheEightAlwaysKeys) {
  EXPECT_EQ(*write_view_state({}),
            R"({"cwd":null,"launch_id":null,"collapsed":[],"sidebar_hidden":false,"layouts":{},)"
            R"("wall":null,"wall_open":false,"wall_return":null})");
  auto empty = read_view_state("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*write_view_state(*empty), *write_view_state({}));
}

// The input lists right_panels as b, a and the output has a, b, because the map is ordered by key
// bytes. The activity width is read as 320 and then dropped.
TEST(ViewState, OptionalKeysRoundTrip) {
  auto r = read_view_state(
      R"({"activity_width":320,"sidebar_layout_mode":"stacked","theme":"x",)"
      R"("right_panels":{"b":"changes","a":"files"},"sidebar_thread_width":250.5,)"
      R"("close_background_explained":false,"last_session_by_project":{"/p":"s1"}})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->activity_width, 320.f);
  EXPECT_EQ(r->sidebar_layout_mode, SidebarLayoutMode::Stacked);
  auto text = *write_view_state(*r);
  EXPECT_EQ(text.find("activity_width"), std::string::npos);
  EXPECT_NE(text.find(R"("right_panels":{"a":"files","b":"changes"},"sidebar_thread_width":250.5,)"
                      R"("sidebar_layout_mode":"stacked","last_session_by_project":{"/p":"s1"}})"),
            std::string::npos)
      << text;
  r->sidebar_layout_mode = SidebarLayoutMode::Auto;
  EXPECT_EQ(write_view_state(*r)->find("sidebar_layout_mode"), std::string::npos);
}

TEST(ViewState, BadFilesAreUndecodable) {
  // In order: a duplicate key, a string for a bool, a trailing comma, text after the object, a top
  // level that is neither object nor array, an unknown enum name, and an array of 15 elements, one
  // short.
  for (std::string bad :
       {R"({"cwd":"a","cwd":"b"})", R"({"wall_open":"yes"})", R"({"cwd":"a",})", R"({} x)",
        R"("text")", R"({"sidebar_layout_mode":"wide"})",
        R"([null,null,null,[],false,{},null,false,null,{},null,null,null,"auto",{}])"})
    EXPECT_FALSE(read_view_state(bad)) << bad;
  // With the sixteenth element present the array decodes by position: the first lands in cwd, the
  // last in close_background_explained.
  auto arr = read_view_state(
      R"(["/p","l1",null,["g"],true,{},null,false,null,{},null,null,null,"auto",{},true])");
  ASSERT_TRUE(arr) << arr.error();
  EXPECT_EQ(arr->cwd, "/p");
  EXPECT_TRUE(arr->close_background_explained);
}

TEST(ViewState, InvalidUtf8FolderIsNotWritten) {
  ViewState s;
  // The byte 0xff occurs in no valid UTF-8 sequence.
  s.cwd = std::string("/bad\xff");
  auto r = write_view_state(s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "path contains invalid UTF-8 characters");
}

TEST(ThemePreference, ReadsOnlyAStringTheme) {
  app::testing::TempDir dir;
  EXPECT_EQ(initial_theme_preference(dir.path()), "system");
  // The stream is a temporary, closed at the end of the statement, so the body is on file before
  // the next read; each call replaces the previous content.
  auto put = [&](std::string body) { std::ofstream(dir.path() / "preferences.json") << body; };
  put(R"({"terminal_theme":"Black"})");
  EXPECT_EQ(initial_theme_preference(dir.path()), "Black");
  put(R"({"terminal_theme":1})");
  EXPECT_EQ(initial_theme_preference(dir.path()), "system");
  put("[");
  EXPECT_EQ(initial_theme_preference(dir.path()), "system");
}

}  // namespace
}  // namespace tarv::options
