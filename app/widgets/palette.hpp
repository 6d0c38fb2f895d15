#pragma once
// The interface palette: three constant tables of 26 colours (light, dark
// and black) and the application's choice among them. Views read the
// palette of the active scheme every time they build or paint, so a
// scheme change shows at their next render; nothing is notified.

#include <cstdint>

namespace tarv::ui {
class App;
}

namespace tarv::theme {

enum class Scheme : std::uint8_t { Light = 0, Dark = 1, Black = 2 };

// Entries marked RGBA hold 0xRRGGBBAA; the others 0xRRGGBB, drawn opaque.
struct Palette {
  std::uint32_t base_fill;
  std::uint32_t panel_fill;
  std::uint32_t tab_active_fill;
  std::uint32_t tab_active_border;  // RGBA
  std::uint32_t hover_fill;         // RGBA
  std::uint32_t selected_fill;      // RGBA
  std::uint32_t border;             // RGBA
  std::uint32_t text_primary;
  std::uint32_t text_secondary;
  std::uint32_t text_muted;
  std::uint32_t accent;
  std::uint32_t overlay_fill;
  std::uint32_t divider;  // RGBA
  std::uint32_t text_faint;
  std::uint32_t working;
  std::uint32_t warning;
  std::uint32_t success;
  std::uint32_t failure;
  std::uint32_t danger;
  std::uint32_t window_fill_translucent;  // RGBA
  std::uint32_t window_fill;              // RGBA
  std::uint32_t panel_border;             // RGBA
  std::uint32_t border_strong;            // RGBA
  std::uint32_t selected_border;          // RGBA
  std::uint32_t subtle_fill;              // RGBA
  std::uint32_t scrim;                    // RGBA

  friend bool operator==(const Palette&, const Palette&) = default;
};

extern const Palette LIGHT;
extern const Palette DARK;
extern const Palette BLACK;

// The window's look, one application global (App::set_global): the scheme
// byte (0 light, 2 black, anything else dark) and whether the window may
// be drawn translucent. Without the global the dark scheme is in force.
struct Active {
  std::uint8_t scheme = 1;
  bool translucent = false;
};

// 0 light, 2 black, every other value dark.
Scheme scheme_of(std::uint8_t scheme);
const Palette& palette(std::uint8_t scheme);
const Palette& palette(Scheme scheme);
// The palette of the application's active scheme, read at the call.
const Palette& palette(ui::App& app);
Scheme active_scheme(ui::App& app);

// A translucent shade of an RGB entry: the entry shifted left by 8 bits
// with `alpha` in the low byte, an RGBA word.
constexpr std::uint32_t tint(std::uint32_t rgb, std::uint8_t alpha) {
  return ((rgb & 0xFFFFFFu) << 8) | alpha;
}

}  // namespace tarv::theme
