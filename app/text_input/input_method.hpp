#pragma once
// The input-method handler of a text input: the platform's text-input
// requests in UTF-16 offsets of the input's text, answered from and
// applied to its buffer. Registered for the frames in which the input has
// keyboard focus.

#include <memory>

#include "tarv/ui/input.hpp"
#include "text_input/text_input.hpp"

namespace tarv::input {

std::shared_ptr<ui::InputHandler> input_method(ui::WeakEntity<TextInput> input);

// Where the caret of byte offset `offset` was painted, 2 x 22 px, or
// nothing when its line was not painted in the last frame.
std::optional<ui::Bounds> painted_caret_bounds(const Buffer& b, std::size_t offset);

}  // namespace tarv::input
