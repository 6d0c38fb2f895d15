#include "terminal/echo_watch.hpp"

#include <unistd.h>

#include "tarv/ui/app.hpp"

namespace tarv::app::terminal {

EchoWatch::EchoWatch(ui::App& app, std::shared_ptr<client::CoreClient> client)
    : app_(&app), client_(std::move(client)) {}

EchoWatch::~EchoWatch() {
  // The watch goes before the descriptor it polls.
  watch_.reset();
  if (fd_ >= 0) ::close(fd_);
}

bool EchoWatch::watch_current() {
  const std::uint64_t generation = client_->generation();
  if (watch_ && generation == generation_) return true;
  watch_.reset();
  if (fd_ >= 0) ::close(fd_);
  generation_ = generation;
  fd_ = client_->reading_fd(generation);
  if (fd_ < 0) return false;
  watch_ = ui::ReadableWatch::make(*app_, fd_, [this] { readable(); });
  return watch_ != nullptr;
}

void EchoWatch::expect() {
  // A loop driven by hand (tests) polls nothing: the reader keeps reading.
  if (!client_ || app_->test_mode() || !watch_current()) return;
  // A connection replaced in between: the next key watches the new one.
  if (client_->lend_reading(lent_echo_window) != generation_) return;
  watch_->set_enabled(true);
}

void EchoWatch::readable() {
  if (!client_->read_turn(generation_)) watch_->set_enabled(false);
}

}  // namespace tarv::app::terminal
