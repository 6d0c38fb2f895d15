#pragma once
// Blocking work (the store, files, processes) runs on the blocking pool;
// the coroutine that waits for it resumes on its own executor, the worker.

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tarv::server {

namespace blocking_detail {
// A blocking task that threw becomes "nothing" to its caller, who can only
// refuse with a general code: what it threw goes to the service's log so
// that the refusal can be traced to its cause.
inline void log_failure() {
  try {
    throw;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "blocking task failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "blocking task failed: an exception of unknown type\n");
  }
}
}  // namespace blocking_detail

// The function's result, or nothing when it ended with an exception (a
// blocking task that did not complete).
//
// g++ 12 may destroy twice an object that a call inside a co_await
// expression creates for a by-value parameter. So this is no coroutine and
// takes its work by reference, and every coroutine that is awaited takes
// its class-type arguments by reference.
template <class F, class R = std::invoke_result_t<std::decay_t<F>&>>
boost::asio::awaitable<std::optional<R>> run_blocking(boost::asio::thread_pool& pool, F&& work) {
  namespace asio = boost::asio;
  return asio::async_initiate<decltype(asio::use_awaitable), void(std::optional<R>)>(
      [&pool](auto handler, std::decay_t<F> work) {
        // The guard keeps the worker's loop running while the job is away.
        auto guard = asio::make_work_guard(asio::get_associated_executor(handler));
        asio::post(pool, [work = std::move(work), handler = std::move(handler),
                          guard = std::move(guard)]() mutable {
          std::optional<R> result;
          try {
            result.emplace(work());
          } catch (...) {
            blocking_detail::log_failure();
          }
          auto ex = asio::get_associated_executor(handler);
          asio::dispatch(ex, [handler = std::move(handler), result = std::move(result)]() mutable {
            std::move(handler)(std::move(result));
          });
        });
      },
      asio::use_awaitable, std::decay_t<F>(std::forward<F>(work)));
}

}  // namespace tarv::server

#include <chrono>

#include <boost/asio/this_coro.hpp>

#include "worker/signal.hpp"

namespace tarv::server {

// As run_blocking, but stops waiting once the work has run for `limit`
// (nothing then; the work still runs to its end on the pool and its result
// is dropped). The limit counts from when a thread of the pool takes the
// work up, not from the call: time spent queued behind other work is not
// the work's own. `work` is copied before the first suspension.
template <class F, class R = std::invoke_result_t<F&>>
boost::asio::awaitable<std::optional<R>> run_blocking_until(
    boost::asio::thread_pool& pool, std::chrono::steady_clock::duration limit, const F& work) {
  namespace asio = boost::asio;
  using Clock = std::chrono::steady_clock;
  struct State {
    explicit State(const asio::any_io_executor& ex) : started(ex), done(ex) {}
    Clock::time_point started_at;
    std::optional<R> value;
    Signal started;
    Signal done;
  };
  auto ex = co_await asio::this_coro::executor;
  auto state = std::make_shared<State>(ex);
  asio::post(pool, [state, ex, guard = asio::make_work_guard(ex), work]() mutable {
    asio::post(ex, [state, at = Clock::now()] {
      state->started_at = at;
      state->started.notify();
    });
    std::optional<R> value;
    try {
      value.emplace(work());
    } catch (...) {
      blocking_detail::log_failure();
    }
    asio::post(ex, [state, value = std::move(value)]() mutable {
      state->value = std::move(value);
      state->done.notify();
    });
  });
  co_await state->started.wait();
  const bool finished = co_await state->done.wait_until(state->started_at + limit);
  if (!finished) co_return std::nullopt;
  co_return std::move(state->value);
}

}  // namespace tarv::server
