#pragma once
// The colour roles the settings scene draws with, each taken from the
// window palette in effect when an element is built, so a change of scheme
// recolours the next render and nothing is cached. Entries marked RGBA
// hold 0xRRGGBBAA, the others 0xRRGGBB.

#include <cstdint>

#include "widgets/palette.hpp"

namespace tarv::app::settings {

struct Roles {
  std::uint32_t card_background;
  std::uint32_t hover_fill;      // RGBA
  std::uint32_t selected_fill;   // RGBA
  std::uint32_t control_border;  // RGBA
  std::uint32_t text_primary;
  std::uint32_t text_secondary;
  std::uint32_t text_muted;
  std::uint32_t accent;
  std::uint32_t card_border;  // RGBA: cards and the section rail
  std::uint32_t warning;
  std::uint32_t panel_background;  // rounded panels inside cards
  std::uint32_t faint;
  std::uint32_t success;
  std::uint32_t subtle_fill;  // RGBA: filled buttons
  friend bool operator==(const Roles&, const Roles&) = default;
};

Roles roles(const theme::Palette& p);

}  // namespace tarv::app::settings
