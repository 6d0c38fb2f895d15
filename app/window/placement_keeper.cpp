/*
 * Turns reported window bounds into delayed file writes: a changed placement is held and given a
 * 400 ms timer, and teardown hands over what that timer still holds.
 */
#include "window/placement_keeper.hpp"

namespace tarv::app::window {
namespace {

constexpr ui::Millis write_delay{400};

void write(shell::FileWriter& files, const std::filesystem::path& data_dir,
           const placement::Place& place) {
  files.write("place", [dir = data_dir, place] { placement::write(dir, place); });
}

}  // namespace

void PlacementKeeper::note(const ui::Window& window, ui::Executor& executor,
                           shell::FileWriter& files, const std::filesystem::path& data_dir) {
  auto place = placement::note(window, place_);
  if (!place) return;
  place_ = place;
  timer_ = ui::Timer(executor, write_delay,
                     [&files, dir = data_dir, place = *place] { write(files, dir, place); });
}

void PlacementKeeper::write_pending(shell::FileWriter& files,
                                    const std::filesystem::path& data_dir) {
  // Without a running timer, a restored placement is not written back. Cancelling first keeps the
  // callback from queueing the same placement again.
  if (!timer_.active() || !place_) return;
  timer_.cancel();
  write(files, data_dir, *place_);
}

}  // namespace tarv::app::window
