#include "terminal/fallback_fit.hpp"

#include <string>

#include "tarv/text/utf8.hpp"

namespace tarv::app::terminal {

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
      if (w > cell_width + 0.01f) fit = FallbackFit{font.size * cell_width / w};
    }
  }
  if (cache.fits.size() < RowPaintCache::fits_limit) cache.fits.emplace(key, fit);
  return fit;
}

}  // namespace tarv::app::terminal
