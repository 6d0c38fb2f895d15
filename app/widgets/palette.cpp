/*
 * Holds the colour tables and the lookups that end in one of them. A scheme byte or the
 * application's global is first turned into a Scheme, and the Scheme then picks the table. The
 * lookups return references to constants with static storage, so a caller may keep one, but a kept
 * reference does not follow a later scheme change.
 */
#include "widgets/palette.hpp"

#include "tarv/ui/app.hpp"

namespace tarv::theme {

// The translucent fills and borders are mostly black at a low alpha, which darkens whatever lies
// beneath: hover_fill 0x0000000A is black at 10/255. An entry left out of a table would silently
// become zero, so a new field needs a value in all three.
const Palette LIGHT{
    .base_fill = 0xFFFFFF,
    .panel_fill = 0xF5F5F7,
    .tab_active_fill = 0xFFFFFF,
    .tab_active_border = 0x00000017,
    .hover_fill = 0x0000000A,
    .selected_fill = 0x00000012,
    .border = 0x0000001A,
    .text_primary = 0x1D1D1F,
    .text_secondary = 0x52525B,
    .text_muted = 0x71717A,
    .accent = 0x2563EB,
    .overlay_fill = 0xFFFFFF,
    .divider = 0x0000000F,
    .text_faint = 0x9CA3AF,
    .working = 0x2563EB,
    .warning = 0xC27803,
    .success = 0x15803D,
    .failure = 0xDC2626,
    .danger = 0xDC2626,
    .window_fill_translucent = 0xF3F4F6CC,
    .window_fill = 0xF3F4F6FF,
    .panel_border = 0x00000012,
    .border_strong = 0x00000022,
    .selected_border = 0x2563EB70,
    .subtle_fill = 0x0000000A,
    .scrim = 0x00000044,
};

// Here the translucent fills and borders are white at a low alpha, so they lighten the surface
// below them; the scrim stays black.
const Palette DARK{
    .base_fill = 0x17191D,
    .panel_fill = 0x1E2127,
    .tab_active_fill = 0x292D35,
    .tab_active_border = 0xFFFFFF1C,
    .hover_fill = 0xFFFFFF0F,
    .selected_fill = 0xFFFFFF1A,
    .border = 0xFFFFFF1C,
    .text_primary = 0xE8EAED,
    .text_secondary = 0xA1A7B3,
    .text_muted = 0x7E8592,
    .accent = 0x4C82F7,
    .overlay_fill = 0x202329,
    .divider = 0xFFFFFF12,
    .text_faint = 0x565C68,
    .working = 0x3B82F6,
    .warning = 0xFFB900,
    .success = 0x10B981,
    .failure = 0xFB414A,
    .danger = 0xFF6467,
    .window_fill_translucent = 0x121418CC,
    .window_fill = 0x121418FF,
    .panel_border = 0xFFFFFF14,
    .border_strong = 0xFFFFFF26,
    .selected_border = 0xFFFFFF4D,
    .subtle_fill = 0xFFFFFF0C,
    .scrim = 0x00000099,
};

const Palette BLACK{
    .base_fill = 0x000000,
    .panel_fill = 0x0E0E0E,
    .tab_active_fill = 0x1C1C1F,
    .tab_active_border = 0xFFFFFF1F,
    .hover_fill = 0xFFFFFF10,
    .selected_fill = 0xFFFFFF1C,
    .border = 0xFFFFFF1F,
    .text_primary = 0xF5F5F5,
    .text_secondary = 0xA1A1A1,
    .text_muted = 0x8F8F8F,
    .accent = 0x346BF1,
    .overlay_fill = 0x141414,
    .divider = 0xFFFFFF12,
    .text_faint = 0x5C5C5C,
    .working = 0x2B7FFF,
    .warning = 0xFFB900,
    .success = 0x00BC7D,
    .failure = 0xFB414A,
    .danger = 0xFF6467,
    .window_fill_translucent = 0x0C0C0ECC,
    .window_fill = 0x0C0C0EFF,
    .panel_border = 0xFFFFFF14,
    .border_strong = 0xFFFFFF26,
    .selected_border = 0xFFFFFF4D,
    .subtle_fill = 0xFFFFFF0C,
    .scrim = 0x00000099,
};

// Accepts any byte: 0 and 2 have their own cases, while 1 and unknown values such as 7 fall to
// Dark.
Scheme scheme_of(std::uint8_t scheme) {
  switch (scheme) {
    case 0: return Scheme::Light;
    case 2: return Scheme::Black;
    default: return Scheme::Dark;
  }
}

const Palette& palette(Scheme scheme) {
  switch (scheme) {
    case Scheme::Light: return LIGHT;
    case Scheme::Black: return BLACK;
    case Scheme::Dark: break;
  }
  // Placed after the switch so that a value outside the enumerators also yields a table.
  return DARK;
}

const Palette& palette(std::uint8_t scheme) { return palette(scheme_of(scheme)); }

Scheme active_scheme(ui::App& app) {
  const auto* active = app.try_global<Active>();
  // With no global set the pointer is null, and the scheme comes from a default Active, whose byte
  // 1 gives Dark.
  return scheme_of(active ? active->scheme : Active{}.scheme);
}

const Palette& palette(ui::App& app) { return palette(active_scheme(app)); }

}  // namespace tarv::theme
