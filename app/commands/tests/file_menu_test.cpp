// What the context menu of a project file or folder lists, and the
// commands its entries carry.
#include "commands/file_menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu_labels.hpp"

namespace tarv::app::commands {
namespace {

// Gives the command of the first entry with this label, as a reference into `entries`, so the menu
// must outlive it. A missing label records a failure without ending the test and returns a
// QuickAccess, static so that the reference stays valid after the call.
const Command& command_of(const std::vector<Entry>& entries, const std::string& label) {
  for (const auto& e : entries)
    if (const auto* i = std::get_if<MenuItem>(&e); i && i->label == label) return i->command;
  static const Command none = QuickAccess{};
  ADD_FAILURE() << "no entry " << label;
  return none;
}

TEST(FileMenu, EntriesByKindAndSession) {
  using Labels = std::vector<std::string>;
  struct Case {
    bool is_dir, running;
    Labels expected;
  };
  // A running session adds just the row that sends the path; a file adds the open row at the top
  // and the default program at the end.
  const Case cases[] = {
      {true, false, {"复制相对路径", "复制绝对路径", "—", "在文件管理器中显示"}},
      {true,
       true,
       {"发送路径到当前终端", "复制相对路径", "复制绝对路径", "—", "在文件管理器中显示"}},
      {false,
       false,
       {"打开", "—", "复制相对路径", "复制绝对路径", "—", "在文件管理器中显示", "用默认程序打开"}},
      {false,
       true,
       {"打开", "—", "发送路径到当前终端", "复制相对路径", "复制绝对路径", "—",
        "在文件管理器中显示", "用默认程序打开"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(labels(file_menu("/work/p", "src/a.cpp", c.is_dir, c.running)), c.expected)
        << c.is_dir << c.running;
}

TEST(FileMenu, CommandsCarryTheRelativeAndAbsolutePaths) {
  struct Case {
    std::string root, relative, absolute;
  };
  // The join neither doubles nor drops a slash: "/work/p/" with "a b.txt" gives "/work/p/a b.txt",
  // and "/" with "etc.txt" gives "/etc.txt". The space stays as it is.
  const Case cases[] = {
      {"/work/p", "src/a.cpp", "/work/p/src/a.cpp"},
      {"/work/p/", "a b.txt", "/work/p/a b.txt"},
      {"/", "etc.txt", "/etc.txt"},
  };
  for (const auto& c : cases) {
    // A file with a running session is the combination that lists all six commands.
    const auto menu = file_menu(c.root, c.relative, false, true);
    EXPECT_EQ(command_of(menu, "打开"), Command(OpenProjectFile{c.relative, std::nullopt}));
    EXPECT_EQ(command_of(menu, "发送路径到当前终端"), Command(PastePath{c.absolute}));
    EXPECT_EQ(command_of(menu, "复制相对路径"), Command(CopyText{c.relative}));
    EXPECT_EQ(command_of(menu, "复制绝对路径"), Command(CopyProjectPath{c.absolute}));
    EXPECT_EQ(command_of(menu, "在文件管理器中显示"), Command(RevealInFinder{c.absolute}));
    EXPECT_EQ(command_of(menu, "用默认程序打开"),
              Command(OpenExternalFile{c.root, c.relative, true}));
  }
}

}  // namespace
}  // namespace tarv::app::commands
