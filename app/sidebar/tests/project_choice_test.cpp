// The rules of a picked project folder: only the first pick counts, a
// cancelled picker and a selection that moved meanwhile drop it, and a
// saved project is selected only on the connection and selection of its
// request.
#include "sidebar/project_choice.hpp"

#include <gtest/gtest.h>

namespace tarv::app::project_choice {
namespace {

TEST(ProjectChoice, WhatAPickMeans) {
  using Paths = std::optional<std::vector<std::string>>;
  struct Case {
    const char* name;
    Paths paths;
    std::uint64_t then, now;
    Pick expected;
  };
  const Case cases[] = {
      {"cancelled", std::nullopt, 3, 3, Cancelled{}},
      {"nothing picked", std::vector<std::string>{}, 3, 3, Cancelled{}},
      {"cancelled after a move", std::nullopt, 3, 4, Cancelled{}},
      {"selection moved", std::vector<std::string>{"/p"}, 3, 4, SelectionChanged{}},
      {"first of several", std::vector<std::string>{"/a", "/b"}, 3, 3, Folder{"/a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = picked(c.paths, c.then, c.now);
    ASSERT_EQ(got.index(), c.expected.index());
    if (auto* f = std::get_if<Folder>(&got)) {
      EXPECT_EQ(f->path, std::get<Folder>(c.expected).path);
    }
  }
}

TEST(ProjectChoice, WhenASavedProjectIsSelected) {
  struct Case {
    const char* name;
    bool same_connection;
    std::uint64_t then, now;
    const char* path;
    bool selects;
  };
  const Case cases[] = {
      {"all unchanged", true, 5, 5, "/p", true},
      {"connection changed", false, 5, 5, "/p", false},
      {"selection moved", true, 5, 6, "/p", false},
      {"no folder named", true, 5, 5, "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(selects_saved(c.same_connection, c.then, c.now, c.path), c.selects) << c.name;
}

}  // namespace
}  // namespace tarv::app::project_choice
