#pragma once
// Whether a narrow cell's character must be drawn smaller: the terminal
// font lacks it and the fallback font's glyph is wider than the cell (a
// symbol or emoji from a font with other proportions). Answers are kept
// by cell text in the row paint cache.

#include <optional>
#include <string_view>

#include "tarv/ui/style.hpp"
#include "tarv/ui/text.hpp"
#include "terminal/row_paint.hpp"

namespace tarv::app::terminal {

// Where a line of `shaped` (drawn by whichever font the fallback chose) has
// its baseline when centred in a cell of `cell_height` by that font's
// ascent and descent at `font`'s size.
float centred_baseline(const ui::CellText& shaped, const ui::ResolvedText& font,
                       ui::TextSystem& text, float cell_height);

std::optional<FallbackFit> fallback_fit(RowPaintCache& cache, std::string_view cell_text,
                                        const ui::ResolvedText& font, ui::TextSystem& text,
                                        float cell_width);

}  // namespace tarv::app::terminal
