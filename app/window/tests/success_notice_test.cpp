// Which status texts leave the status line by themselves once read.
#include "window/success_notice.hpp"

#include <gtest/gtest.h>

namespace tarv::app::window {
namespace {

// The tone a text was given decides for that very text; any other text,
// set without a tone, goes by its wording.
TEST(NoticeDismissal, ATextGoesByTheToneItWasGivenElseByItsWording) {
  using status::NoticeTone;
  using Given = std::optional<std::pair<std::string, NoticeTone>>;
  const std::optional<std::string> offer = "已归档 2 个会话。";
  struct Case {
    const char* what;
    std::string text;
    Given given;
    std::optional<std::string> undo;
    bool dismissed;
  };
  const Case cases[] = {
      {"a success by its words", "打开会话已完成。", std::nullopt, std::nullopt, true},
      {"a warning by its words", "打开会话失败：没有权限", std::nullopt, std::nullopt, false},
      {"progress by its words", "正在同步会话…", std::nullopt, std::nullopt, false},
      {"given as a warning", "已保存。", Given{{"已保存。", NoticeTone::Warning}}, std::nullopt,
       false},
      {"given as a success", "没有需要归档的已结束会话。",
       Given{{"没有需要归档的已结束会话。", NoticeTone::Success}}, std::nullopt, true},
      {"a tone given for an earlier text", "打开会话已完成。",
       Given{{"无法保存。", NoticeTone::Warning}}, std::nullopt, true},
      {"the undo offer's sentence", "已归档 2 个会话。", std::nullopt, offer, false},
      {"another text beside an undo offer", "已保存。", std::nullopt, offer, true},
      {"nothing", "", std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dismissed_once_read(c.text, c.given, c.undo), c.dismissed) << c.what;
}

// A service warning may replace a status that says nothing or a success;
// never a warning or a progress text.
TEST(NoticeDismissal, AStatusReadsAsASuccessByItsToneElseByItsWording) {
  using status::NoticeTone;
  struct Case {
    const char* what;
    std::string text;
    GivenTone given;
    bool success;
  };
  const Case cases[] = {
      {"nothing", "", std::nullopt, true},
      {"a success by its words", "打开会话已完成。", std::nullopt, true},
      {"a warning by its words", "打开会话失败：没有权限", std::nullopt, false},
      {"progress by its words", "正在同步会话…", std::nullopt, false},
      {"given as a warning", "已保存。", GivenTone{{"已保存。", NoticeTone::Warning}}, false},
      {"a tone given for an earlier text", "打开会话已完成。",
       GivenTone{{"无法保存。", NoticeTone::Warning}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(reads_as_success(c.text, c.given), c.success) << c.what;
}

}  // namespace
}  // namespace tarv::app::window
