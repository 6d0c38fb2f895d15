#pragma once
// The desktop's window offscreen with no service to reach (its service
// program does not exist): for tests of what the window does on its own.

#include <optional>

#include "root/desktop.hpp"
#include "shell/tests/temp_dir.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::app::testing {

struct OfflineDesktop {
  TempDir dir;
  ui::testing::TestApp t;
  ui::Entity<Desktop> desktop;
  std::optional<ui::testing::TestWindow> w;

  // Creates the root and opens its 900x600 window; files and globals the
  // test needs are set up before.
  void open_window() {
    options::Options o;
    o.data_dir = dir.path();
    o.cwd = dir.path();
    o.command = "/bin/sh";
    desktop = Desktop::create(t.app(), o);
    desktop.update([&](Desktop& d, ui::Context<Desktop>&) {
      d.use_core_executable(dir.path() / "no-such-core");
    });
    w.emplace(t.open({900, 600}, desktop));
    desktop.update([&](Desktop& d, ui::Context<Desktop>& cx) { d.start(w->window(), cx); });
  }
};

}  // namespace tarv::app::testing
