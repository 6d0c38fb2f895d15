#include "terminal/fallback_fit.hpp"

#include <string>

#include "tarv/text/utf8.hpp"

namespace tarv::app::terminal {

namespace {
// Ascent minus descent of the font drawing the text at `size`; half of it
// is how far a centred line's baseline sits below the cell's middle.
float extent(const std::string& family, const ui::ResolvedText& font, float size,
             ui::TextSystem& text) {
  const auto m = text.metrics(family, size, font.weight, font.italic);
  return m.ascent - m.descent;
}

std::string drawing_family(const ui::CellText& shaped, const ui::ResolvedText& font) {
  return shaped.glyph_count() > 0 ? shaped.family_of(0) : font.family;
}
}  // namespace

float centred_baseline(const ui::CellText& shaped, const ui::ResolvedText& font,
                       ui::TextSystem& text, float cell_height) {
  return cell_height / 2 + extent(drawing_family(shaped, font), font, font.size, text) / 2;
}

std::optional<FallbackFit> fallback_fit(RowPaintCache& cache, std::string_view cell_text,
                                        const ui::ResolvedText& font, ui::TextSystem& text,
                                        float cell_width) {
  const std::string key(cell_text);
  if (auto found = cache.fits.find(key); found != cache.fits.end()) return found->second;
  std::optional<FallbackFit> fit;
  if (!cell_text.empty()) {
    // The probe spares shaping for every character the font has.
    const char32_t first = text::decode_utf8(cell_text, 0).scalar;
    if (!text.has_glyph(font.family, first)) {
      const float w = text.shape_line(cell_text, font).width();
      if (w > cell_width + 0.01f) {
        const float fitted = font.size * cell_width / w;
        const float xs[] = {0};
        const std::string family = drawing_family(text.shape_cells(cell_text, xs, font), font);
        fit = FallbackFit{fitted, extent(family, font, font.size, text) / 2 -
                                      extent(family, font, fitted, text) / 2};
      }
    }
  }
  if (cache.fits.size() < RowPaintCache::fits_limit) cache.fits.emplace(key, fit);
  return fit;
}

}  // namespace tarv::app::terminal
