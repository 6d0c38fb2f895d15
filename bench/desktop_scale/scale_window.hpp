#pragma once
// The desktop's root in a window of the UI layer's test mode (offscreen,
// fixed fonts), connected to a `LargeService`, and the frame measures the
// benchmarks share: a frame is what a real window does, the element tree
// rendered and laid out, then a region (or the frame's damage) painted into
// a backing store of the window's size.

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "large_service.hpp"
#include "root/desktop.hpp"
#include "shell/view_state.hpp"
#include "sidebar/session_row.hpp"
#include "tarv/ui/testing.hpp"
#include "window_impl.hpp"

namespace tarv::bench {

using Desktop = app::Desktop;
using DesktopCx = ui::Context<app::Desktop>;

class ScaleWindow {
 public:
  ScaleWindow(LargeService& service, ui::Size size, const std::filesystem::path& cwd)
      : desktop_(Desktop::create(app_.app(), desktop_options(service, cwd))),
        // Embedded as the program embeds it: the root renders again only
        // when it notifies.
        window_(app_.open(size, [root = desktop_](ui::Window&) { return ui::cached_view(root); })),
        backing_(int(size.width), int(size.height), QImage::Format_ARGB32_Premultiplied) {
    backing_.fill(Qt::white);
    desktop_.update([&](Desktop& d, DesktopCx&) { d.use_core_executable(TARV_CORE_EXECUTABLE); });
    desktop_.update([&](Desktop& d, DesktopCx& cx) { d.start(window_.window(), cx); });
  }

  // Synced with the session list drawn (the row of `launch` on screen).
  bool listed(const std::string& launch) {
    return app_->run_until(
        [&] {
          return desktop_.read().synced() && window_.find(app::sidebar::row_id(launch)).has_value();
        },
        std::chrono::milliseconds(60000));
  }

  ui::testing::TestApp& app() { return app_; }
  ui::testing::TestWindow& window() { return window_; }
  ui::Entity<Desktop>& desktop() { return desktop_; }
  const Desktop& read() { return desktop_.read(); }
  template <class F>
  void update(F&& f) {
    desktop_.update(std::forward<F>(f));
  }
  // The root renders again at the next frame (every view inside it that
  // is not cached on its own renders with it).
  void notify() {
    desktop_.update([](Desktop&, DesktopCx& cx) { cx.notify(); });
  }

  // One frame, in milliseconds: built, then `region` painted (the frame's
  // damage when none).
  double frame_ms(std::optional<ui::Bounds> region) {
    auto& im = window_.window().impl();
    const auto start = std::chrono::steady_clock::now();
    im.build_frame();
    {
      QPainter p(&backing_);
      if (region)
        im.paint(p, *region);
      else
        for (const ui::Bounds& r : im.frame->damage_rects) im.paint(p, r);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  }
  // The laid-out box of an element, or the whole window when it is missing.
  ui::Bounds box(const ui::ElementId& id) {
    if (auto info = window_.find(id)) return info->bounds;
    const auto size = window_.window().impl().size;
    return {0, 0, size.width, size.height};
  }

 private:
  static options::Options desktop_options(const LargeService& service,
                                          const std::filesystem::path& cwd) {
    options::Options o;
    o.data_dir = service.data();
    o.cwd = cwd;
    o.command = "/bin/sh";
    // The view file as `tarv` reads it at start (the panes' layouts).
    o.view = options::load_view_file(service.data());
    return o;
  }

  ui::testing::TestApp app_;
  ui::Entity<Desktop> desktop_;
  ui::testing::TestWindow window_;
  QImage backing_;
};

inline double elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
      .count();
}

inline double percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  auto at = static_cast<std::size_t>(p * static_cast<double>(samples.size()));
  return samples[std::min(samples.size() - 1, at)];
}

}  // namespace tarv::bench
