// The status after picked files were typed into a terminal.
#include "terminal/picked_files.hpp"

#include <gtest/gtest.h>

namespace tarv::app::terminal {
namespace {

TEST(PickedFiles, PastedTexts) {
  using P = std::vector<std::filesystem::path>;
  EXPECT_EQ(pasted_text(P{"a.PNG", "b.jpeg"}, 2), "已粘贴 2 张图片路径，按回车发送。");
  EXPECT_EQ(pasted_text(P{"a.png", "notes.txt"}, 2), "已粘贴 2 个文件路径，按回车发送。");
  EXPECT_EQ(pasted_text(P{"a.png", "Makefile"}, 2), "已粘贴 2 个文件路径，按回车发送。");
}

}  // namespace
}  // namespace tarv::app::terminal
