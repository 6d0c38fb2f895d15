/*
 * Runs update checks for the desktop from the UI thread. A timer or the check action leads to
 * check_now, which opens a check on the Updater, runs the pipeline in the background and hands
 * progress and outcome back to the Updater, refreshing the windows each time. Callbacks hold a
 * weak_ptr and do nothing once the object is gone.
 */
#include "updates/desktop_updates.hpp"

#include <chrono>

#include "shell/background.hpp"
#include "tarv/ui/window.hpp"

namespace tarv::updates {
namespace {

ui::Millis millis(std::chrono::seconds s) { return std::chrono::duration_cast<ui::Millis>(s); }

ui::Task<> run_check(std::weak_ptr<DesktopUpdates> self, ui::Receiver<update::Result<Found>> rx,
                     std::function<void(const update::Result<Found>&)> done) {
  auto outcome = co_await rx.recv();
  if (!self.lock()) co_return;
  // An empty outcome means the channel ended without a result. It becomes an error so that done
  // still runs and the check gets finished.
  if (!outcome)
    outcome = update::Result<Found>(std::unexpected(update::Error("update_check_ended")));
  done(*outcome);
}

}  // namespace

DesktopUpdates::DesktopUpdates(ui::App& app, Updater updater, update::Feed feed)
    : app_(app), updater_(std::move(updater)), feed_(std::move(feed)) {}

std::shared_ptr<DesktopUpdates> DesktopUpdates::start(ui::App& app, const StartInputs& in,
                                                      update::Feed feed) {
  auto self = std::make_shared<DesktopUpdates>(app, Updater::start(in), std::move(feed));
  // The timers are members of the object, so a shared_ptr captured in their callbacks would form a
  // cycle and keep it alive.
  std::weak_ptr<DesktopUpdates> weak = self;
  // The minute's beat counts from the first check, not from the start:
  // the checks come at 8 s, 68 s, 128 s and so on.
  self->first_wake_.emplace(app.executor(), millis(kFirstCheckDelay), [weak, &app] {
    auto s = weak.lock();
    if (!s) return;
    s->wake();
    s->wake_.emplace(
        app.executor(), millis(kWakeInterval),
        [weak] {
          if (auto s = weak.lock()) s->wake();
        },
        true);
  });
  for (auto name : {std::string(check_action), std::string("tarv::RestartToUpdate")})
    if (!app.keymap().has_action(name)) app.register_action(name);
  app.on_action(std::string(check_action), [weak](ui::Window*) {
    if (auto s = weak.lock()) s->check_now();
  });
  app.on_action("tarv::RestartToUpdate", [weak, &app](ui::Window*) {
    auto s = weak.lock();
    // With no ready version the action must not quit the app. The restart is requested before the
    // quit because on_quit asks this same updater for the hand-over.
    if (!s || !s->updater_.ready_version()) return;
    s->updater_.request_restart();
    (void)app.request_quit();
  });
  return self;
}

void DesktopUpdates::set_auto(bool value) {
  updater_.set_auto(value, Clock::now());
  app_.refresh_all_windows();
}

void DesktopUpdates::wake() {
  if (updater_.check_due(Clock::now())) check_now();
}

void DesktopUpdates::check_now() {
  auto in = updater_.begin_check(feed_);
  if (!in) return;
  // Every window shows the check from its start, not only its outcome.
  app_.refresh_all_windows();
  // The one progress message comes from the pipeline's thread.
  in->progress = [weak = weak_from_this(), box = app_.executor().mailbox()](const std::string& v) {
    // This callback runs off the UI thread, so it only posts; the updater and the windows are
    // touched inside the posted closure.
    ui::mailbox_post(box, [weak, v] {
      if (auto s = weak.lock()) {
        s->updater_.progress(v);
        s->app_.refresh_all_windows();
      }
    });
  };
  auto rx =
      runtime::background(app_.executor(), [in = std::move(*in)] { return run_pipeline(in); });
  // The check is already open here, so a failed launch has to finish it too.
  if (!rx) {
    updater_.finish(std::unexpected(update::Error(rx.error())), Clock::now());
    app_.refresh_all_windows();
    return;
  }
  std::weak_ptr<DesktopUpdates> weak = weak_from_this();
  // Kept as a member so the object owns the running task.
  check_ = app_.executor().spawn(
      run_check(weak, std::move(*rx), [weak](const update::Result<Found>& outcome) {
        if (auto s = weak.lock()) {
          s->updater_.finish(outcome, Clock::now());
          s->app_.refresh_all_windows();
        }
      }));
}

std::optional<platform::DetachedChild> DesktopUpdates::on_quit() {
  return updater_.on_quit(Clock::now());
}

}  // namespace tarv::updates
