#include "settings/roles.hpp"

namespace tarv::app::settings {

Roles roles(const theme::Palette& p) {
  // Cards are edged a shade fainter than the window's panels, with the
  // divider's weight, and filled buttons take the panels' edge weight:
  // inside a card, a filled button must stand out more than the card.
  return Roles{
      .card_background = p.panel_fill,
      .hover_fill = p.hover_fill,
      .selected_fill = p.selected_fill,
      .control_border = p.border,
      .text_primary = p.text_primary,
      .text_secondary = p.text_secondary,
      .text_muted = p.text_muted,
      .accent = p.accent,
      .card_border = p.divider,
      .warning = p.warning,
      .panel_background = p.base_fill,
      .faint = p.text_faint,
      .success = p.success,
      .subtle_fill = p.panel_border,
  };
}

}  // namespace tarv::app::settings
