#pragma once
// The builders every section of the settings scene is drawn from, so that
// all sections share one rhythm: cards grouping rows, rows with a title, a
// description and a control, accented notes and the note of an empty list.
// Stateless: the caller adds listeners and children.

#include <cstdint>
#include <functional>
#include <string>

#include "integrations/card_presentation.hpp"
#include "tarv/ui/element.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::settings {

ui::Element card(const theme::Palette& p);
// Title (and the description when not empty) on the left, the control on
// the right; at least 52 px high.
ui::Element row_with(const theme::Palette& p, std::string title, std::string description,
                     ui::Element control);
// `row_with` whose title carries a tinted badge (`badge_id` names it).
ui::Element row_with_badge(const theme::Palette& p, std::string title, std::string badge,
                           std::string badge_id, std::uint32_t tone, std::string description,
                           ui::Element control);
// A labelled input line: a 72 px label and the input filling the rest.
ui::Element field(const theme::Palette& p, std::string label, ui::Element input);
// One line with a 2 px left border in `accent` (0xRRGGBB).
ui::Element note(const theme::Palette& p, std::string text, std::uint32_t accent);
ui::Element empty_note(const theme::Palette& p, std::string text);
// The palette colour of a badge's tone.
std::uint32_t tone_colour(const theme::Palette& p, integrations::Tone tone);

// The on/off switch of a yes/no preference: a 30 x 18 track with a 14 px
// knob, at 0.4 opacity when disabled. The click runs only when it was
// drawn enabled.
ui::Element switch_control(const theme::Palette& p, std::string id, const std::string& label,
                           bool on, bool enabled, std::function<void()> action);

}  // namespace tarv::app::settings
