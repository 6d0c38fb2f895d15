#pragma once
// While a typed key's echo is on its way, the UI loop reads the service's
// socket itself: the client lends it the reading for a short window, and
// this watch polls the socket in the loop. The kernel then wakes the loop
// when the echo comes, and the view applies and paints it with no reader
// thread's hand-off before it. Outside the window the connection's reader
// thread reads as ever.

#include <chrono>
#include <cstdint>
#include <memory>

#include "tarv/client/core_client.hpp"
#include "tarv/ui/readable_watch.hpp"

namespace tarv::ui {
class App;
}

namespace tarv::app::terminal {

// Long enough for a program's echo, short enough that a loop held up (a
// long frame) keeps the other threads' replies waiting no longer than that.
inline constexpr std::chrono::milliseconds lent_echo_window{25};

class EchoWatch {
 public:
  EchoWatch(ui::App& app, std::shared_ptr<client::CoreClient> client);
  ~EchoWatch();
  EchoWatch(const EchoWatch&) = delete;
  EchoWatch& operator=(const EchoWatch&) = delete;

  // A key went out: the reading is this loop's for the echo's window.
  void expect();

 private:
  // A watch on the socket of the client's current connection.
  bool watch_current();
  void readable();

  ui::App* app_;
  std::shared_ptr<client::CoreClient> client_;
  std::uint64_t generation_ = 0;
  int fd_ = -1;
  std::unique_ptr<ui::ReadableWatch> watch_;
};

}  // namespace tarv::app::terminal
