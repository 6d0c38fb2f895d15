/*
 * Builds the texts of the phone pairing question from the name the phone claims.
 */
#include "activity/phone_prompt.hpp"

#include <fmt/format.h>

#include "activity/display_text.hpp"
#include "tarv/text/white_space.hpp"

namespace tarv::app::activity {

std::string phone_name(std::string_view claimed) {
  auto shown = display_text(claimed, phone_name_chars, false);
  // Trimming only decides whether anything visible is left; the name returned keeps its outer
  // spaces.
  if (text::trim_white_space(shown).empty()) return "未命名手机";
  return shown;
}

// PhoneRequests::arrived takes answer index 1 as consent, so the order of the answers must stay.
ui::Prompt phone_prompt(std::string_view shown_name) {
  return {ui::PromptLevel::Warning,
          fmt::format("允许“{}”连接这台电脑？", shown_name),
          "它能查看并操作这台电脑上的会话和终端。只在是你自己刚扫码的手机时允许。\n\n"
          "这个名字是手机自己报上来的，未经核实。",
          {"拒绝", "允许"}};
}

std::string answered_text(bool allow, std::string_view shown_name) {
  return allow ? fmt::format("已允许“{}”连接。", shown_name)
               : fmt::format("已拒绝“{}”。", shown_name);
}

}  // namespace tarv::app::activity
