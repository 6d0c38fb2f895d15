#include "window/key_inputs.hpp"

namespace tarv::app::window {

// Only the overrides the user set: most often none.
void add_key_inputs(sidebar::RowInputs& text, const keymap::Overrides& keys) {
  text.add(static_cast<std::int64_t>(keys.size()));
  for (const auto& [id, chords] : keys) {
    text.add(id).add(static_cast<std::int64_t>(chords.size()));
    for (const auto& chord : chords) text.add(chord);
  }
}

}  // namespace tarv::app::window
