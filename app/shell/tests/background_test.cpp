/*
 * Tests how work on other threads reaches UI tasks: background for a single result, forward for a
 * stream, and Tasks for cancelling the waiting side. The executor runs on the test's own thread
 * and moves only when Loop::until or run_ready drives it, so a test starts the work, spawns a
 * receiving task and then pumps the loop until a flag is set. The forwarding tests also look at
 * the worker thread itself, through a custom spawner and /proc.
 */
#include "shell/background.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "shell/tasks.hpp"

namespace tarv::runtime {
namespace {

// The executor is built from the clock, so clock has to stay declared first.
struct Loop {
  ui::Clock clock{false};
  ui::Executor executor{clock, 1};
  // Runs posted jobs until `done` or about five seconds pass.
  void until(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) {
      executor.run_ready();
      // Asking again skips the 10 ms wait when the jobs just run have already met the condition.
      if (!done()) executor.wait_for_post(ui::Millis(10));
    }
    // One last pass for jobs posted since the previous one, also after the time ran out.
    executor.run_ready();
  }
};

// Throws the error std::thread gives when the system has no thread to spare, so that failure can
// be tested without exhausting threads.
struct Refuse : ThreadSpawner {
  void spawn(std::move_only_function<void()>) override {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
};

// Writes through pointers to the test's locals. They are declared before the task and so are
// destroyed after it.
ui::Task<> receive(Receiver<int> rx, std::optional<int>* out, bool* finished) {
  *out = co_await rx.recv();
  *finished = true;
}

TEST(Background, DeliversTheValueToAUiTask) {
  Loop loop;
  auto rx = background(loop.executor, [] { return 42; });
  ASSERT_TRUE(rx);
  std::optional<int> got;
  bool finished = false;
  // The handle must be kept: dropping a task cancels it, and finished would then stay false.
  auto task = loop.executor.spawn(receive(std::move(*rx), &got, &finished));
  loop.until([&] { return finished; });
  EXPECT_EQ(got, 42);
}

TEST(Background, AThrowingJobClosesTheChannelEmpty) {
  Loop loop;
  auto rx = background(loop.executor, []() -> int { throw std::runtime_error("x"); });
  ASSERT_TRUE(rx);
  // Starts with a value so that the empty result below proves recv delivered nothing, rather than
  // that got was never written.
  std::optional<int> got = 1;
  bool finished = false;
  auto task = loop.executor.spawn(receive(std::move(*rx), &got, &finished));
  loop.until([&] { return finished; });
  EXPECT_TRUE(finished);
  EXPECT_FALSE(got);
}

TEST(Background, ARefusedThreadIsAnErrorValue) {
  Loop loop;
  Refuse refuse;
  auto rx = background(
      loop.executor, [] { return 1; }, refuse);
  ASSERT_FALSE(rx);
  // Checks the code at the front alone, since the system's error text after it can vary.
  EXPECT_TRUE(rx.error().starts_with("failed_to_spawn_thread: "));
}

// Sets resumed only if the coroutine goes on past its sleep, which a cancelled task must not do.
ui::Task<> forever(Loop& loop, bool* resumed) {
  co_await loop.executor.sleep(ui::Millis(60000));
  *resumed = true;
}
ui::Task<> quick(bool* ran) {
  *ran = true;
  co_return;
}

TEST(Tasks, ClearCancelsAndPushPrunesFinished) {
  Loop loop;
  bool resumed = false, ran = false;
  {
    tasks::Tasks list;
    list.push_on(loop.executor, quick(&ran));
    // Lets quick finish, so its entry is marked done before the next push looks for entries to
    // prune.
    loop.executor.run_ready();
    EXPECT_TRUE(ran);
    list.push_on(loop.executor, forever(loop, &resumed));
    EXPECT_EQ(list.size(), 1u);  // the finished one was pruned
    loop.executor.run_ready();
    list.clear();
    EXPECT_EQ(list.size(), 0u);
    // Clearing an empty list must do no harm; the destructor clears once more at the end of this
    // scope.
    list.clear();
  }
  loop.executor.run_due_timers();
  EXPECT_FALSE(resumed);
}

}  // namespace
}  // namespace tarv::runtime

#include "shell/forward.hpp"

#include <unistd.h>

#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace tarv::runtime {
namespace {

// Takes the receiver by reference, so the Forwarded must outlive the task; an empty value means
// the source has ended.
ui::Task<> drain(Forwarded<int>& rx, std::vector<int>* got, bool* ended) {
  for (;;) {
    auto v = co_await rx.recv();
    if (!v) break;
    got->push_back(*v);
  }
  *ended = true;
}

TEST(Forward, PassesItemsOnAndEndsWithTheSource) {
  Loop loop;
  auto [tx, rx] = client::make_channel<int>(8);
  auto fwd = forward(loop.executor, std::move(rx));
  ASSERT_TRUE(fwd);
  std::vector<int> got;
  bool ended = false;
  auto task = loop.executor.spawn(drain(*fwd, &got, &ended));
  tx.try_send(1);
  tx.try_send(2);
  // Closed while both items may still be queued: they have to arrive before the end is seen.
  tx.close();
  loop.until([&] { return ended; });
  EXPECT_EQ(got, (std::vector<int>{1, 2}));
}

// The sender's open() turning false is the visible sign that the thread has let go of the
// receiving end. The loop gives it about a second, 100 tries of 10 ms.
TEST(Forward, DroppingTheUiSideReleasesTheSource) {
  Loop loop;
  auto [tx, rx] = client::make_channel<int>(8);
  {
    auto fwd = forward(loop.executor, std::move(rx));
    ASSERT_TRUE(fwd);
  }
  // The thread lets go of the client's queue within a poll or two.
  for (int i = 0; i < 100 && tx.open(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(tx.open());
}

// Starts the forwarding thread and tells its kernel id and its end.
struct Watched : ThreadSpawner {
  // Held by shared_ptr because the thread is detached and may outlive the spawner that started it.
  struct Marks {
    std::promise<pid_t> tid;
    std::promise<void> ended;
  };
  std::shared_ptr<Marks> marks = std::make_shared<Marks>();
  void spawn(std::move_only_function<void()> body) override {
    std::thread([body = std::move(body), marks = marks]() mutable {
      // The kernel's thread id, which names the directory under /proc/self/task.
      marks->tid.set_value(::gettid());
      body();
      marks->ended.set_value();
    }).detach();
  }
};

// One field of a thread's /proc status, or -1.
long task_status(pid_t tid, const std::string& field) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
  std::string line;
  // If the thread is gone the file does not open, the loop body is skipped and -1 is returned.
  while (std::getline(in, line))
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  return -1;
}

// The thread's scheduler state letter (R, S, ...), or '?'.
char task_state(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The thread's name stands in parentheses and may itself contain one, so the last is used: in
  // "12 (a)b) S 1" the state is the S two characters after it.
  const auto paren = all.rfind(')');
  return paren == std::string::npos || paren + 2 >= all.size() ? '?' : all[paren + 2];
}

TEST(Forward, AnIdleForwardSleepsUntilDroppedAndThenEndsAtOnce) {
  Loop loop;
  auto [tx, rx] = client::make_channel<int>(8);
  Watched spawner;
  auto tid_known = spawner.marks->tid.get_future();
  auto ended = spawner.marks->ended.get_future();
  // An optional lets the test drop the UI side at a chosen moment; the block around made ends the
  // moved-from original before that.
  std::optional<Forwarded<int>> fwd;
  {
    auto made = forward(loop.executor, std::move(rx), spawner);
    ASSERT_TRUE(made);
    fwd.emplace(std::move(*made));
  }
  // Blocks until the new thread has reported its id.
  const pid_t tid = tid_known.get();
  // Once asleep in its wait, nothing wakes the thread while nothing comes:
  // not one switch back in over several of any poll interval a waiting
  // loop could have.
  while (task_state(tid) != 'S') std::this_thread::yield();
  // Grows when the thread gives up the processor to wait, so a loop that woke and slept again
  // would raise it. The check for -1 matters: two failed reads would otherwise compare equal and
  // pass.
  const long before = task_status(tid, "voluntary_ctxt_switches");
  ASSERT_GE(before, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  EXPECT_EQ(task_status(tid, "voluntary_ctxt_switches"), before);
  // A zero wait just asks: timeout means the thread is still alive, so the unchanged count comes
  // from a sleeping thread and not an ended one.
  EXPECT_EQ(ended.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  // Dropping the UI side ends the wait: the thread is gone and the
  // client's queue released, with no poll interval in between.
  fwd.reset();
  // Returns as soon as the thread ends; the 30 seconds merely keep a failure from hanging the
  // test.
  EXPECT_EQ(ended.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_FALSE(tx.open());
}

TEST(Forward, ItemsStillFlowAfterAQuietSpellAndAMove) {
  Loop loop;
  auto [tx, rx] = client::make_channel<int>(8);
  auto made = forward(loop.executor, std::move(rx));
  ASSERT_TRUE(made);
  // Moved while the forwarding thread is already running, so the thread must not depend on the
  // address of the original object.
  Forwarded<int> fwd = std::move(*made);
  std::vector<int> got;
  bool ended = false;
  auto task = loop.executor.spawn(drain(fwd, &got, &ended));
  tx.try_send(7);
  // Waits for 7 to arrive before sending 8, so the second item meets a drained queue and has to
  // wake the forwarding again.
  loop.until([&] { return got.size() == 1; });
  tx.try_send(8);
  tx.close();
  loop.until([&] { return ended; });
  EXPECT_EQ(got, (std::vector<int>{7, 8}));
}

}  // namespace
}  // namespace tarv::runtime
