#pragma once
// The self-updater as the desktop runs it: the one Updater of the process
// on the UI thread, woken first 8 seconds after start and then every
// minute after that first wake-up to start an automatic check when one is
// due, a check on request, the pipeline on a thread of its own, and the
// hand-over at quit when a verified release is staged. The feed and its
// key are the built-in ones unless the environment names others (tests use
// a local server).

#include <memory>
#include <optional>

#include "tarv/platform/detached.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/update/feed.hpp"
#include "tarv/update/updater.hpp"

namespace tarv::updates {

inline constexpr std::string_view check_action = "tarv::CheckForUpdates";

class DesktopUpdates : public std::enable_shared_from_this<DesktopUpdates> {
 public:
  // Starts the updater and its wake-up timer; registers the check and
  // restart-to-update actions.
  static std::shared_ptr<DesktopUpdates> start(ui::App& app, const StartInputs& in,
                                               update::Feed feed);
  // A check now (through the updater's gate: nothing while one runs or
  // while updating is unavailable here).
  void check_now();
  const Updater& updater() const { return updater_; }
  // The automatic-check switch: stored at once; turning it on makes a
  // check due now. Every window redraws.
  void set_auto(bool value);
  // At quit: the hand-over of a staged release, if any.
  std::optional<platform::DetachedChild> on_quit();

  DesktopUpdates(ui::App& app, Updater updater, update::Feed feed);

 private:
  void wake();
  ui::App& app_;
  Updater updater_;
  update::Feed feed_;
  std::optional<ui::Timer> first_wake_, wake_;
  ui::Task<> check_;
};

}  // namespace tarv::updates
