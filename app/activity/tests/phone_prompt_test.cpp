/*
 * Checks how a claimed phone name is cleaned and which texts the question and the status show.
 */
#include "activity/phone_prompt.hpp"

#include <gtest/gtest.h>

#include "tarv/text/utf8.hpp"

namespace tarv::app::activity {
namespace {

TEST(PhonePrompt, TheClaimedNameIsCleanedAndCapped) {
  struct Case {
    const char* name;
    std::string claimed;
    std::string shown;
  } cases[] = {
      {"plain", "小王的 iPhone", "小王的 iPhone"},
      {"control characters", "Pixel\r\n\x1b[2J 8", "Pixel[2J 8"},
      {"reordering marks", "\u202Eenohp", "enohp"},
      {"nothing left", "\x01\x02  ", "未命名手机"},
      {"empty", "", "未命名手机"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // "\x01\x02  " loses its control characters, and the two spaces left count as nothing, so the
    // fallback name appears.
    EXPECT_EQ(phone_name(c.claimed), c.shown);
  }
  auto shown = phone_name(std::string(300, 'a'));
  // The 300 letters are cut to exactly the limit, counted in characters.
  EXPECT_EQ(text::decode_utf8(shown).size(), phone_name_chars);
}

TEST(PhonePrompt, AsksWithRefuseFirstAndSaysTheNameIsTheClaim) {
  auto p = phone_prompt("Pixel 8");
  EXPECT_EQ(p.level, ui::PromptLevel::Warning);
  EXPECT_EQ(p.message, "允许“Pixel 8”连接这台电脑？");
  EXPECT_NE(p.detail.find("只在是你自己刚扫码的手机时允许。"), std::string::npos);
  EXPECT_NE(p.detail.find("手机自己报上来的"), std::string::npos);
  // Order matters as well as wording, because the answer comes back as an index into this list.
  EXPECT_EQ(p.answers, (std::vector<std::string>{"拒绝", "允许"}));
  EXPECT_EQ(answered_text(true, "Pixel 8"), "已允许“Pixel 8”连接。");
  EXPECT_EQ(answered_text(false, "Pixel 8"), "已拒绝“Pixel 8”。");
}

}  // namespace
}  // namespace tarv::app::activity
