// What the success notice's dismissal (window::SuccessNotice) reads and
// changes of the window: its status line, the tone the text was given
// with, and the sentence of an undo offer still open.

#include "root/desktop.hpp"

namespace tarv::app {

const window::SuccessNotice::Host<Desktop>& Hosts::notice_host() {
  static const window::SuccessNotice::Host<Desktop> host{
      .self = [](Desktop& d) -> window::SuccessNotice& { return d.success_notice_; },
      .status = [](Desktop& d) -> std::string& { return d.status_; },
      .tone = [](Desktop& d) -> window::GivenTone& { return d.status_tone_; },
      .undo_text = [](Desktop& d) -> std::optional<std::string> {
        const auto& undo = d.batches_.undo_offer();
        if (!undo) return std::nullopt;
        return undo->text;
      }};
  return host;
}

}  // namespace tarv::app
