#pragma once
// The quit guard: the desktop is never simply terminated while a workspace
// window is open. Every quit request (the Quit action, SIGTERM, the session
// manager's save request) is refused and turned into a close request for
// each window; a window whose close check agrees closes at once, and once
// no window is left the guard lets the quit through.

#include <functional>
#include <memory>
#include <thread>

#include "tarv/ui/app.hpp"
#include "tarv/ui/window.hpp"

namespace tarv::platform {

struct QuitGuardState {
  bool allowed = false;  // the last window has closed: quitting may go on
  bool pending = false;  // a forwarded request is being handled
};

// Installs the guard as the application's quit handler. `should_close` is
// the window's close check; it may start a prompt and answer false.
std::shared_ptr<QuitGuardState> install_quit_guard(ui::App& app,
                                                   std::function<bool(ui::Window&)> should_close);

// SIGTERM and SIGINT become quit requests on the UI thread (through a
// self-pipe, since a signal handler may do nothing else), after
// `on_signal` has run there: a signal closes the windows without asking
// what a person at the window would be asked. The session manager's save
// request is refused while the guard holds. Undone on destruction.
class QuitSignals {
 public:
  explicit QuitSignals(ui::App& app, std::function<void()> on_signal = {});
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  int pipe_[2] = {-1, -1};
  std::thread reader_;
};

}  // namespace tarv::platform
