#pragma once
// Where the window is kept between runs: its last noted placement, and the
// short delay before a new one is written (a drag sends many bounds
// changes). The writes go through the window's file writer, off the UI
// thread; a placement still waiting out its delay when the window goes is
// written then, so closing right after a move keeps where it was.

#include <filesystem>
#include <optional>

#include "shell/file_writer.hpp"
#include "shell/placement.hpp"
#include "tarv/ui/executor.hpp"
#include "tarv/ui/window.hpp"

namespace tarv::app::window {

class PlacementKeeper {
 public:
  PlacementKeeper() = default;
  PlacementKeeper(PlacementKeeper&&) = default;
  PlacementKeeper& operator=(PlacementKeeper&&) = default;

  // The placement the window opened with.
  void restore(std::optional<placement::Place> place) { place_ = std::move(place); }
  const std::optional<placement::Place>& place() const { return place_; }

  // Notes the window's bounds and writes them into `data_dir` shortly
  // after when they changed. The writer outlives the keeper's timer.
  void note(const ui::Window& window, ui::Executor& executor, shell::FileWriter& files,
            const std::filesystem::path& data_dir);
  // The placement waiting out its delay, written now (teardown).
  void write_pending(shell::FileWriter& files, const std::filesystem::path& data_dir);

 private:
  std::optional<placement::Place> place_;
  ui::Timer timer_;
};

}  // namespace tarv::app::window
