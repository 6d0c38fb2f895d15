// Blocking work waited for with a limit: the limit is the work's own
// running time, not the time it spent queued behind other work.

#include "worker/blocking.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

namespace tarv::server {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Runs `job` with `limit` on a one-thread pool that an earlier job holds
// until `held` has passed; the outcome of the wait.
template <class F>
std::optional<int> run_behind_held_pool(std::chrono::milliseconds held,
                                        std::chrono::milliseconds limit, F job) {
  asio::io_context io;
  asio::thread_pool pool(1);
  std::promise<void> release;
  auto released = release.get_future().share();
  asio::post(pool, [released] { released.wait(); });
  std::optional<std::optional<int>> outcome;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        outcome =
            co_await run_blocking_until(pool, std::chrono::steady_clock::duration(limit), job);
      },
      asio::detached);
  asio::steady_timer hold(io, held);
  hold.async_wait([&](const boost::system::error_code&) { release.set_value(); });
  io.run();
  pool.join();
  EXPECT_TRUE(outcome.has_value());
  return outcome.value_or(std::nullopt);
}

TEST(BlockingWork, TimeQueuedBehindOtherWorkDoesNotCountAgainstTheLimit) {
  // The pool is busy for three times the limit; the work itself is quick.
  auto outcome = run_behind_held_pool(3000ms, 1000ms, [] { return 7; });
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, 7);
}

TEST(BlockingWork, WorkThatRunsPastItsLimitIsNotWaitedFor) {
  std::promise<void> release;
  auto released = release.get_future().share();
  asio::io_context io;
  asio::thread_pool pool(1);
  std::optional<std::optional<int>> outcome;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto job = [released] {
          released.wait();
          return 7;
        };
        outcome =
            co_await run_blocking_until(pool, std::chrono::steady_clock::duration(100ms), job);
        // The work is let go only once its wait has ended.
        release.set_value();
      },
      asio::detached);
  io.run();
  pool.join();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_FALSE(outcome->has_value());
}

TEST(BlockingWork, WorkThatThrowsGivesNothingAndLogsWhatItThrew) {
  struct Case {
    const char* name;
    std::function<int()> work;
    const char* logged;
  };
  const Case cases[] = {
      {"a standard exception", []() -> int { throw std::runtime_error("disk on fire"); },
       "blocking task failed: disk on fire"},
      {"anything else", []() -> int { throw 42; },
       "blocking task failed: an exception of unknown type"},
  };
  for (const auto& c : cases) {
    for (bool limited : {false, true}) {
      asio::io_context io;
      asio::thread_pool pool(1);
      std::optional<std::optional<int>> outcome;
      ::testing::internal::CaptureStderr();
      asio::co_spawn(
          io,
          [&]() -> asio::awaitable<void> {
            if (limited)
              outcome = co_await run_blocking_until(pool, std::chrono::steady_clock::duration(5s),
                                                    c.work);
            else
              outcome = co_await run_blocking(pool, c.work);
          },
          asio::detached);
      io.run();
      pool.join();
      const std::string err = ::testing::internal::GetCapturedStderr();
      ASSERT_TRUE(outcome.has_value()) << c.name;
      EXPECT_FALSE(outcome->has_value()) << c.name;
      EXPECT_NE(err.find(c.logged), std::string::npos) << c.name << ": " << err;
    }
  }
}

}  // namespace
}  // namespace tarv::server
