// In-window prompts: shown over the window, answered by clicks, keys or a
// script, one after another, the answer arriving from the loop.

#include <gtest/gtest.h>

#include "tarv/ui/testing.hpp"

namespace tarv::ui {
namespace {

TEST(Prompt, AnsweredByAScriptByKeysAndInOrder) {
  testing::TestApp t;
  int behind = 0;
  auto w = t.open({500, 300}, [&](Window&) {
    return div().size_full().child(
        div().id("behind").size(px(60)).on_click([&](const ClickEvent&, Window&) { ++behind; }));
  });
  std::vector<std::optional<std::size_t>> answers;
  auto record = [&](std::optional<std::size_t> a) { answers.push_back(a); };
  Prompt close{
      PromptLevel::Warning, "关闭会话？", "进程仍在运行，关闭会结束它。", {"关闭", "取消"}};
  Prompt remove{PromptLevel::Critical, "删除项目？", "", {"删除", "保留", "稍后"}};
  w.window().prompt(close, record);
  w.window().prompt(remove, record);
  ASSERT_TRUE(w.open_prompt());
  EXPECT_EQ(w.open_prompt()->message, "关闭会话？");
  EXPECT_NE(w.get("prompt-card").text.find("进程仍在运行"), std::string::npos);
  // The window behind takes no clicks or keys while it shows.
  w.click("behind");
  EXPECT_EQ(behind, 0);

  w.answer_prompt(1);  // a click on "取消"
  EXPECT_EQ(answers, (std::vector<std::optional<std::size_t>>{1}));
  ASSERT_TRUE(w.open_prompt());
  EXPECT_EQ(w.open_prompt()->answers.size(), 3u);
  w.press("right");
  w.press("right");
  EXPECT_TRUE(w.get(ElementId("prompt-answer", 2)).selected);
  w.press("enter");
  EXPECT_EQ(answers, (std::vector<std::optional<std::size_t>>{1, 2}));
  EXPECT_FALSE(w.open_prompt());

  w.window().prompt(close, record);
  w.answer_prompt(std::nullopt);  // escape
  EXPECT_EQ(answers.back(), std::nullopt);
  w.click("behind");
  EXPECT_EQ(behind, 1);
}

}  // namespace
}  // namespace tarv::ui
