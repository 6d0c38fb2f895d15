#pragma once
// The question asked when a phone that scanned a pairing offer wants to
// connect. The phone names itself; that name is only its own claim, so it
// is cleaned (no control or reordering characters, at most 64 characters)
// and the question says that the name is unverified.

#include <string>
#include <string_view>

#include "tarv/ui/dialogs.hpp"

namespace tarv::app::activity {

inline constexpr std::size_t phone_name_chars = 64;
inline constexpr std::string_view unanswered_text = "没能把答复交给后台，请在手机上重新扫码。";

// The phone's name as shown; "未命名手机" when nothing is left of it.
std::string phone_name(std::string_view claimed);

// Warning level; answers "拒绝" (0) then "允许" (1).
ui::Prompt phone_prompt(std::string_view shown_name);

// The status after the service took the answer.
std::string answered_text(bool allow, std::string_view shown_name);

}  // namespace tarv::app::activity
