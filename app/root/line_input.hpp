#pragma once
// A one-line text entry for the window's inputs (the palette query, the
// rename editor): it takes typed and committed text from the input method
// and hands the new whole text on. Line breaks never enter: a pasted line
// end must not act as a confirmation. This is the least form of the shared
// text input; caret moves, selection and composition display come with it.

#include <functional>
#include <memory>
#include <string>

#include "tarv/ui/input.hpp"

namespace tarv::app {

class LineInput final : public ui::InputHandler {
 public:
  LineInput(std::string text, std::function<void(std::string)> changed)
      : text_(std::move(text)), changed_(std::move(changed)) {}
  std::string text_for_range(Range r) override;
  std::optional<Range> selected_text_range() override;
  std::optional<Range> marked_text_range() override { return std::nullopt; }
  void unmark_text() override {}
  void replace_text_in_range(std::optional<Range>, const std::string& text) override;
  void replace_and_mark_text_in_range(std::optional<Range>, const std::string&,
                                      std::optional<Range>) override {}
  std::optional<ui::Bounds> bounds_for_range(Range) override { return std::nullopt; }

  // The text without its last character.
  static std::string backspace(const std::string& text);

 private:
  std::string text_;
  std::function<void(std::string)> changed_;
};

}  // namespace tarv::app
