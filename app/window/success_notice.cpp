/*
 * Both functions trust the recorded tone if it was given for this very text, else the wording as
 * status::notice reads it. They part on empty text: nothing to dismiss, but free to be replaced.
 */
#include "window/success_notice.hpp"

namespace tarv::app::window {

bool dismissed_once_read(const std::string& text, const GivenTone& given,
                         const std::optional<std::string>& undo_text) {
  if (text.empty()) return false;
  const auto tone = given && given->first == text ? given->second : status::notice(text);
  return tone == status::NoticeTone::Success && undo_text != text;
}

bool reads_as_success(const std::string& text, const GivenTone& given) {
  if (text.empty()) return true;
  if (given && given->first == text) return given->second == status::NoticeTone::Success;
  return status::notice(text) == status::NoticeTone::Success;
}

}  // namespace tarv::app::window
