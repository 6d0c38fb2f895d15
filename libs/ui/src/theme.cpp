#include "tarv/ui/theme.hpp"

#include <algorithm>
#include <cmath>

#include "tarv/ui/app.hpp"

namespace tarv::ui {

namespace {

Theme make_light() {
  Theme t;
  t.dark = false;
  t.window = rgb(0xFFFFFF);
  t.surface = rgb(0xF3F4F6);
  t.raised = rgb(0xFFFFFF);
  t.text = rgb(0x1D1D1F);
  t.text_muted = rgb(0x6B6B73);
  t.border = rgba(0x0000001F);
  t.hover = rgba(0x0000000F);
  t.pressed = rgba(0x0000001A);
  t.selected = rgb(0x2563EB);
  t.selected_text = rgb(0xFFFFFF);
  t.accent = rgb(0x2563EB);
  t.accent_text = rgb(0xFFFFFF);
  t.danger = rgb(0xDC2626);
  t.tooltip = rgb(0x202329);
  t.tooltip_text = rgb(0xE8EAED);
  t.scrim = rgba(0x00000033);
  t.scrollbar = rgba(0x00000059);
  t.scrollbar_hover = rgba(0x00000080);
  t.focus_ring = rgb(0x1E40AF);
  t.focus_halo = rgb(0xFFFFFF);
  return t;
}

Theme make_dark() {
  Theme t;
  t.dark = true;
  t.window = rgb(0x1C1C1E);
  t.surface = rgb(0x26262A);
  t.raised = rgb(0x2C2C30);
  t.text = rgb(0xE8E8EA);
  t.text_muted = rgb(0x9A9AA2);
  t.border = rgba(0xFFFFFF1F);
  t.hover = rgba(0xFFFFFF14);
  t.pressed = rgba(0xFFFFFF24);
  t.selected = rgb(0x3B82F6);
  t.selected_text = rgb(0xFFFFFF);
  t.accent = rgb(0x3B82F6);
  t.accent_text = rgb(0xFFFFFF);
  t.danger = rgb(0xF87171);
  t.tooltip = rgb(0x3A3A40);
  t.tooltip_text = rgb(0xF2F2F4);
  t.scrim = rgba(0x00000066);
  t.scrollbar = rgba(0xFFFFFF59);
  t.scrollbar_hover = rgba(0xFFFFFF8C);
  t.focus_ring = rgb(0x93C5FD);
  t.focus_halo = rgb(0x0B0B0C);
  return t;
}

float channel(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float luminance(Rgba c) {
  return 0.2126f * channel(c.r) + 0.7152f * channel(c.g) + 0.0722f * channel(c.b);
}

}  // namespace

const Theme& Theme::light() {
  static const Theme t = make_light();
  return t;
}

const Theme& Theme::dark_theme() {
  static const Theme t = make_dark();
  return t;
}

const Theme& Theme::of(Appearance a) { return a == Appearance::Light ? light() : dark_theme(); }

float contrast_ratio(Rgba a, Rgba b) {
  float la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

}  // namespace tarv::ui
