// Where the window goes when it leaves a folder: the selected session's
// folder first, then another project, then another session's folder.
#include "operations/leave_folder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarv::app::operations {
namespace {

protocol::Session session(std::string cwd, bool archived = false) {
  protocol::Session s;
  s.cwd = std::move(cwd);
  s.details.archived = archived;
  return s;
}

protocol::Workspace project(std::string path) {
  protocol::Workspace w;
  // The copy into id has to come before the move on the next line, which leaves path unspecified.
  w.id = path;
  w.path = std::move(path);
  return w;
}

TEST(LeaveFolder, ThePlaceAfterLeaving) {
  const auto in_b = session("/b");
  const auto archived_in_b = session("/b", true);
  const auto in_a = session("/a");
  struct Case {
    const char* name;
    std::string cwd;
    // Points at one of the sessions declared above, or is null when nothing is selected; those
    // locals must outlive the table.
    const protocol::Session* selected;
    std::vector<protocol::Workspace> projects;
    std::vector<protocol::Session> sessions;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"the window is elsewhere", "/c", &in_b, {project("/p")}, {in_b}, std::nullopt},
      {"the selected session's folder", "/a", &in_b, {project("/p")}, {in_b}, "/b"},
      {"an archived selection is passed over",
       "/a",
       &archived_in_b,
       {project("/a"), project("/p")},
       {},
       "/p"},
      {"a selection in the folder itself",
       "/a",
       &in_a,
       {project("/a"), project("/p")},
       {in_a},
       "/p"},
      {"another session's folder", "/a", nullptr, {project("/a")}, {in_a, in_b}, "/b"},
      {"nowhere else to go", "/a", nullptr, {project("/a")}, {in_a, archived_in_b}, std::nullopt},
  };
  // The folder being left is "/a" in each row. A window at "/c" is not affected and gets nullopt,
  // even with a session selected in "/b". In the last row the project and in_a lie in "/a" itself
  // and the session in "/b" is archived, so no candidate remains and the result is nullopt as
  // well.
  for (const auto& c : cases)
    EXPECT_EQ(folder_after_leaving("/a", c.cwd, c.selected, c.projects, c.sessions), c.expected)
        << c.name;
}

}  // namespace
}  // namespace tarv::app::operations
