#pragma once
// The palette's window over the root entity: palette::HostedPalette with
// what `Desktop::palette_host` lends (desktop_palette.cpp).

#include "palette/hosted_palette.hpp"
#include "root/desktop.hpp"

namespace tarv::app {

class DesktopPalette final : public palette::HostedPalette<Desktop> {
 public:
  DesktopPalette(Desktop& desktop, ui::Context<Desktop>& cx)
      : HostedPalette(Desktop::palette_host(), desktop, cx) {}
};

}  // namespace tarv::app
