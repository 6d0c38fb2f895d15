#pragma once
// The pane operations' window over the root entity: panes::HostedWindow
// with what `Desktop::pane_host` lends (pane_routing.cpp).

#include "panes/hosted_window.hpp"
#include "root/desktop.hpp"

namespace tarv::app {

class DesktopPanes final : public panes::HostedWindow<Desktop> {
 public:
  DesktopPanes(Desktop& desktop, ui::Context<Desktop>& cx)
      : HostedWindow(Desktop::pane_host(), desktop, cx) {}
};

}  // namespace tarv::app
