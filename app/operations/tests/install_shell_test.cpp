/*
 * Checks which folder, program and launcher a shell for installing starts with. Literal workspaces
 * and launchers go first through the two helper choices, the folder and the program, and then
 * through install_shell, which joins both into one result or an error. The folder falls through a
 * fixed order: the current one if it qualifies, the first project with a path, the home folder,
 * and the current one again as a last resort. The tests share no state and start no process.
 */
#include "operations/install_shell.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tarv::app::operations {
namespace {

protocol::Workspace shell_project(std::string path) {
  protocol::Workspace w;
  // The assignment runs right to left: path is moved into w.path and then copied to w.id, so both
  // hold the same text.
  w.id = w.path = std::move(path);
  return w;
}

TEST(InstallShell, TheFolderIsTheFirstThatApplies) {
  const std::vector<protocol::Workspace> projects{shell_project("/a"), shell_project("/b")};
  const std::vector<protocol::Workspace> unnamed{shell_project("")};
  const std::vector<protocol::Workspace> none;
  struct Case {
    bool any_folder;
    std::string_view current;
    // A span owns nothing, so the vectors above have to outlive the table.
    std::span<const protocol::Workspace> projects;
    std::optional<std::string> home;
    std::optional<std::string> folder;
  };
  const Case cases[] = {
      {false, "/b", projects, "/home/u", "/b"},                 // the current project
      {false, "/elsewhere", projects, "/home/u", "/a"},         // not a project: the first one
      {true, "/elsewhere", projects, "/home/u", "/elsewhere"},  // any folder counts
      {true, "/elsewhere", none, std::nullopt, "/elsewhere"},
      {true, "", projects, "/home/u", "/a"},  // an empty folder never counts
      {true, "", none, "/home/u", "/home/u"},
      {false, "", projects, std::nullopt, "/a"},
      {false, "", unnamed, std::nullopt, std::nullopt},      // "" is no folder, even as a project's
      {false, "/elsewhere", unnamed, "/home/u", "/home/u"},  // no project with a path
      {false, "/elsewhere", none, std::nullopt, "/elsewhere"},
      {false, "/elsewhere", none, std::string("/home/\xff"), "/elsewhere"},  // home not valid text
      {false, "", none, std::string(""), std::nullopt},
      {false, "", none, std::nullopt, std::nullopt},
  };
  // With any_folder false, "/elsewhere" is no project and yields "/a"; without projects or a
  // usable home it comes back as the answer after all.
  for (const auto& c : cases)
    EXPECT_EQ(setup_shell_cwd(c.any_folder, c.current, c.projects, c.home), c.folder)
        << c.any_folder << " " << c.current << " home " << c.home.value_or("none");
}

TEST(InstallShell, TheTerminalLauncherIsTheProgramWhenThereIsOne) {
  std::vector<api::Launcher> launchers(2);
  launchers[0].id = "claude";
  launchers[0].command = "claude";
  // The second launcher still has its default id, so no entry matches "terminal" and the fallback
  // passed in is used.
  EXPECT_EQ(install_shell_program(launchers, "/bin/bash"), "/bin/bash");
  launchers[1].id = "terminal";
  launchers[1].command = "/usr/bin/zsh";
  EXPECT_EQ(install_shell_program(launchers, "/bin/bash"), "/usr/bin/zsh");
}

TEST(InstallShell, TheLauncherIsNamedOnlyWhenTheCatalogueHasIt) {
  const std::vector<protocol::Workspace> projects{shell_project("/a")};
  std::vector<api::Launcher> launchers(1);
  launchers[0].id = "claude";
  auto plain = install_shell(false, "/a", projects, launchers, "/home/u", "/bin/bash");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->program, "/bin/bash");
  EXPECT_EQ(plain->launcher, std::nullopt);
  EXPECT_EQ(plain->folder, "/a");
  launchers[0].id = "terminal";
  launchers[0].command = "/usr/bin/zsh";
  // "/elsewhere" is not a project and any_folder is false, so the first project wins over the home
  // folder.
  auto named = install_shell(false, "/elsewhere", projects, launchers, "/home/u", "/bin/bash");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->program, "/usr/bin/zsh");
  EXPECT_EQ(named->launcher, "terminal");
  EXPECT_EQ(named->folder, "/a");
}

TEST(InstallShell, NoFolderStartsNothing) {
  // A program is given, yet with no current folder, project or home the result is the error.
  auto refused = install_shell(false, "", {}, {}, std::nullopt, "/bin/bash");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), no_install_folder_text);
}

}  // namespace
}  // namespace tarv::app::operations
