#pragma once
// A one-way gate on the service's worker: closed until `open`, then open for
// good. Any number of coroutines may wait on it at once, each with a
// deadline of its own. Everything here runs on the worker, so no lock is
// needed.

#include <chrono>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tarv::server {

class Latch {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Latch(const boost::asio::any_io_executor& ex) : opened_(ex) { arm(); }

  void open() {
    open_ = true;
    opened_.cancel();
  }
  bool is_open() const { return open_; }

  // True once open; false when `deadline` passes first.
  boost::asio::awaitable<bool> wait_until(Clock::time_point deadline) {
    using namespace boost::asio::experimental::awaitable_operators;
    namespace asio = boost::asio;
    while (!open_ && Clock::now() < deadline) {
      if (opened_.expiry() <= Clock::now()) arm();
      asio::steady_timer limit(co_await asio::this_coro::executor, deadline);
      boost::system::error_code opened_ec, limit_ec;
      co_await (opened_.async_wait(asio::redirect_error(asio::use_awaitable, opened_ec)) ||
                limit.async_wait(asio::redirect_error(asio::use_awaitable, limit_ec)));
    }
    co_return open_;
  }

 private:
  // Waiters wake on the cancel in `open`; the timer itself never fires
  // in practice. A year rather than the clock's maximum, which would
  // overflow the time left.
  void arm() { opened_.expires_after(std::chrono::hours(24 * 365)); }

  boost::asio::steady_timer opened_;
  bool open_ = false;
};

}  // namespace tarv::server
