#include "shell/quit_guard.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSessionManager>
#include <atomic>
#include <cerrno>

namespace tarv::platform {
namespace {

// A signal handler can reach nothing but a global: the write end of the
// self-pipe of the one live QuitSignals.
std::atomic<int> signal_pipe{-1};

extern "C" void on_quit_signal(int) {
  const int saved = errno;
  if (int fd = signal_pipe.load(); fd >= 0) {
    const char byte = 'q';
    (void)::write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

std::shared_ptr<QuitGuardState> install_quit_guard(ui::App& app,
                                                   std::function<bool(ui::Window&)> should_close) {
  auto state = std::make_shared<QuitGuardState>();
  auto forward = [&app, state, should_close = std::move(should_close)] {
    for (auto* w : app.windows())
      if (should_close(*w)) w->remove();
    // Removals land on the next turn of the loop; then, with no window
    // left, the guard lets go and the application quits.
    app.executor().post([&app, state] {
      state->pending = false;
      if (app.windows().empty()) {
        state->allowed = true;
        app.quit();
      }
    });
  };
  app.on_quit_request([&app, state, forward = std::move(forward)] {
    if (state->allowed) return true;
    if (!state->pending) {
      state->pending = true;
      app.executor().post(forward);
    }
    return false;
  });
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QObject::connect(gui, &QGuiApplication::commitDataRequest, gui,
                     [&app, state](QSessionManager& manager) {
                       if (state->allowed) return;
                       // Ending the session is a quit like any other: refuse it
                       // and let the windows' close checks decide.
                       if (manager.allowsInteraction()) manager.cancel();
                       (void)app.request_quit();
                     });
  }
  return state;
}

QuitSignals::QuitSignals(ui::App& app, std::function<void()> on_signal) {
  if (::pipe2(pipe_, O_CLOEXEC) != 0) return;
  signal_pipe.store(pipe_[1]);
  reader_ =
      std::thread([this, box = app.executor().mailbox(), &app, on_signal = std::move(on_signal)] {
        char byte = 0;
        while (::read(pipe_[0], &byte, 1) == 1 && byte == 'q')
          ui::mailbox_post(box, [&app, on_signal] {
            if (on_signal) on_signal();
            (void)app.request_quit();
          });
      });
  struct sigaction action {};
  action.sa_handler = on_quit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

QuitSignals::~QuitSignals() {
  if (pipe_[1] < 0) return;
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGINT, SIG_DFL);
  signal_pipe.store(-1);
  const char stop = 's';
  (void)::write(pipe_[1], &stop, 1);
  if (reader_.joinable()) reader_.join();
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

}  // namespace tarv::platform
