#pragma once
// A wake-up for one waiting coroutine on the service's single worker
// thread: `notify` before the wait is remembered, so no wake-up is lost.
// Everything here runs on the worker, so no lock is needed.

#include <chrono>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tarv::server {

class Signal {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Signal(const boost::asio::any_io_executor& ex) : timer_(ex) {}

  void notify() {
    pending_ = true;
    timer_.cancel();
  }

  // Waits until notified (true) or until `deadline` passes (false).
  boost::asio::awaitable<bool> wait_until(Clock::time_point deadline) {
    if (!pending_) {
      timer_.expires_at(deadline);
      boost::system::error_code ec;
      co_await timer_.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
    }
    const bool woken = pending_;
    pending_ = false;
    co_return woken;
  }

  // Timers compute the time left from now, so "never" is a year away
  // rather than the clock's maximum, which would overflow.
  boost::asio::awaitable<void> wait() {
    co_await wait_until(Clock::now() + std::chrono::hours(24 * 365));
  }

 private:
  boost::asio::steady_timer timer_;
  bool pending_ = false;
};

}  // namespace tarv::server
