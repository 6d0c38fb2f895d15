/*
 * Checks that inside_folder makes an absolute path relative to a folder, and gives nothing when
 * the path lies outside it.
 */
#include "files/file_actions.hpp"

#include <gtest/gtest.h>

namespace tarv::app::files {
namespace {

TEST(FileActions, PathInsideFolderByWholeComponents) {
  struct Case {
    const char* path;
    const char* folder;
    std::optional<std::string> want;
  };
  // "/project/a.cpp" starts with the letters "/p" but not with that component, so it is outside.
  const Case cases[] = {
      {"/p/src/a.cpp", "/p", "src/a.cpp"},
      {"/p/src/a.cpp", "/p/", "src/a.cpp"},
      {"/p", "/p", ""},
      {"/p/", "/p", ""},
      {"/project/a.cpp", "/p", std::nullopt},
      {"/q/a.cpp", "/p", std::nullopt},
      {"/p", "/p/src", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = inside_folder(c.path, c.folder);
    SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
    // Fatal on a mismatch, so *c.want below is never read empty.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_EQ(got->generic_string(), *c.want);
    }
  }
}

}  // namespace
}  // namespace tarv::app::files
