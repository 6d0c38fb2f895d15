// Entities, tasks, timers and channels on the manual clock.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tarv/ui/channel.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::ui {
namespace {

// Puts a TestApp through entity updates, tasks, timers, channels and globals. Entity and global
// observers are checked straight after the update that fires them, while sleeps and timers move on
// only when a test advances the clock. Tests with worker threads instead turn the loop with
// run_until, under a time limit. Task bodies get their state as coroutine parameters or through a
// weak handle, and results land in locals that the checks read.
struct Counter {
  int value = 0;
};
struct Changed {
  int to;
};

struct Watcher {
  int seen_notifies = 0;
  std::vector<int> events;
  Subscription observing, subscribed;
};

TEST(Entities, UpdateNotifyObserveAndEmit) {
  testing::TestApp t;
  auto counter = t->new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
  auto watcher = t->new_entity<Watcher>([&](Context<Watcher>& cx) {
    Watcher w;
    // Both subscriptions are stored in the watcher's own state, so the test can later end one of
    // them through update and leave the other in place.
    w.observing = cx.observe(
        counter, [](Watcher& self, Entity<Counter>&, Context<Watcher>&) { ++self.seen_notifies; });
    w.subscribed =
        cx.subscribe<Changed>(counter, [](Watcher& self, Entity<Counter>&, const Changed& e,
                                          Context<Watcher>&) { self.events.push_back(e.to); });
    return w;
  });
  counter.update([](Counter& c, Context<Counter>& cx) {
    c.value = 3;
    cx.notify();
    cx.emit(Changed{3});
    // Observers run after the update, not inside it.
  });
  EXPECT_EQ(counter.read().value, 3);
  // The loop is not turned in between, so both deliveries must be complete by the time update
  // returns.
  EXPECT_EQ(watcher.read().seen_notifies, 1);
  EXPECT_EQ(watcher.read().events, std::vector<int>{3});

  // Ending the subscription stops the events; observation goes on.
  watcher.update([](Watcher& w, Context<Watcher>&) { w.subscribed.end(); });
  counter.update([](Counter&, Context<Counter>& cx) {
    cx.notify();
    cx.emit(Changed{4});
  });
  // The second notify is counted, but the 4 never reaches events, so the two subscriptions end
  // independently.
  EXPECT_EQ(watcher.read().seen_notifies, 2);
  EXPECT_EQ(watcher.read().events, std::vector<int>{3});
}

TEST(Entities, WeakHandlesAndReleaseOnLastDrop) {
  testing::TestApp t;
  bool released = false;
  WeakEntity<Counter> weak;
  {
    auto e = t->new_entity<Counter>([&](Context<Counter>& cx) {
      // The callback reads value while the counter is being released, so released turns true only
      // if the state is still intact then.
      cx.on_release([&](Counter& c) { released = c.value == 7; });
      return Counter{7};
    });
    weak = e.downgrade();
    auto copy = e;
    EXPECT_TRUE(weak.upgrade());
  }
  EXPECT_TRUE(released);
  EXPECT_FALSE(weak.upgrade());
  EXPECT_FALSE(weak.update([](Counter& c, Context<Counter>&) { c.value = 1; }));
}

TEST(Entities, ObserverGoneWithItsEntityIsNotCalled) {
  testing::TestApp t;
  auto counter = t->new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
  int calls = 0;
  {
    auto watcher = t->new_entity<Watcher>([&](Context<Watcher>& cx) {
      // Detached, so the watcher holds no handle that would end the observation: only the
      // watcher's own end can stop it. The count lives outside the watcher so it can still be read
      // afterwards.
      cx.observe(counter, [&](Watcher&, Entity<Counter>&, Context<Watcher>&) { ++calls; }).detach();
      return Watcher{};
    });
    counter.update([](Counter&, Context<Counter>& cx) { cx.notify(); });
    EXPECT_EQ(calls, 1);
  }
  counter.update([](Counter&, Context<Counter>& cx) { cx.notify(); });
  EXPECT_EQ(calls, 1);
}

// Owns the task that updates it, so dropping the poller drops the task too.
struct Poller {
  int ticks = 0;
  Task<> task;
};

TEST(Tasks, SleepRunsOnTheManualClockAndStopsWhenTheEntityIsDropped) {
  testing::TestApp t;
  auto weak_out = std::make_shared<WeakEntity<Poller>>();
  // Lives outside the entity, so the count can be read after the poller is gone.
  int* ticks_seen = new int(0);
  std::unique_ptr<int> owner(ticks_seen);
  {
    auto p = t->new_entity<Poller>([&](Context<Poller>& cx) {
      Poller poller;
      // The task gets a weak handle because the poller owns the task: a strong one would form a
      // cycle and the poller would never be released.
      poller.task = cx.spawn([&ex = cx.executor(), ticks_seen](WeakEntity<Poller> self) -> Task<> {
        for (;;) {
          co_await ex.sleep(Millis(100));
          ++*ticks_seen;
          self.update([](Poller& me, Context<Poller>&) { ++me.ticks; });
        }
      });
      return poller;
    });
    t.advance(Millis(99));
    EXPECT_EQ(p.read().ticks, 0);
    t.advance(Millis(1));
    EXPECT_EQ(p.read().ticks, 1);
    // The clock goes from 100 to 350 ms. The sleeps end at 200 and 300 and the next is due at 400,
    // so ticks goes from 1 to 3.
    t.advance(Millis(250));
    EXPECT_EQ(p.read().ticks, 3);
  }
  // The entity and its task are gone: no more ticks however long we wait.
  t.advance(Millis(1000));
  // This count is raised before the weak update, so it would show a task that went on running
  // without its entity.
  EXPECT_EQ(*ticks_seen, 3);
}

Task<int> add_later(Executor& ex, int a, int b) {
  co_await ex.sleep(Millis(50));
  co_return a + b;
}

// A task that keeps yielding (a terminal view applying a flood of output)
// goes on once per turn of the loop: a turn that ran it again and again
// would never get to the window's input and frames.
TEST(Tasks, AYieldingTaskGoesOnInTheNextTurn) {
  testing::TestApp t;
  Executor& ex = t->executor();
  int steps = 0;
  // The state is passed as parameters, not captured: the lambda is a temporary that dies with this
  // statement, while parameters live in the coroutine's frame.
  auto busy = ex.spawn([](Executor& ex, int& steps) -> Task<> {
    for (int i = 0; i < 100; ++i) {
      ++steps;
      co_await ex.yield_now();
    }
  }(ex, steps));
  ex.begin_turn();
  ex.run_ready();
  EXPECT_EQ(steps, 1);
  EXPECT_TRUE(ex.next_turn_waiting());
  // The yielded task is parked until begin_turn, so a second run_ready in the same turn finds
  // nothing to do and steps stays at 1.
  EXPECT_FALSE(ex.run_ready());
  EXPECT_EQ(steps, 1);
  EXPECT_TRUE(ex.begin_turn());
  ex.run_ready();
  EXPECT_EQ(steps, 2);
  // Test runs still take it to its end.
  t.run_until_idle();
  EXPECT_EQ(steps, 100);
  EXPECT_TRUE(busy.done());
}

// Jobs posted without end (a stream's output from its thread) run for the
// turn's time only; what is left keeps its order for the next turn.
TEST(Tasks, JobsPostedWithoutEndLeaveTheTurnAtItsDeadline) {
  testing::TestApp t;
  Executor& ex = t->executor();
  std::vector<int> ran;
  std::function<void()> flood = [&] {
    ran.push_back(0);
    ex.post(flood);
  };
  ex.post(flood);
  // Queued behind the first flood job but ahead of the one that job posts when it runs, so ran
  // begins 0, 1.
  ex.post([&] { ran.push_back(1); });
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
  EXPECT_TRUE(ex.run_ready_until(until));
  // The queue never empties, so only the deadline can end this call.
  EXPECT_GE(std::chrono::steady_clock::now(), until);
  // On a busy machine the first job may take the whole turn by itself;
  // the later turns go on in the order the jobs were posted.
  while (ran.size() < 2)
    EXPECT_TRUE(
        ex.run_ready_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(5)));
  EXPECT_EQ(ran[1], 1);
  // A deadline already passed still lets one job run.
  const auto before = ran.size();
  EXPECT_TRUE(ex.run_ready_until(std::chrono::steady_clock::now()));
  EXPECT_EQ(ran.size(), before + 1);
  // Jobs capture flood by reference, so one still queued posts this body next, which posts nothing
  // more. Without the change run_ready would never return.
  flood = [&] { ran.push_back(0); };
  ex.run_ready();
}

TEST(Tasks, AwaitYieldDetachAndCancel) {
  testing::TestApp t;
  Executor& ex = t->executor();
  int result = 0;
  auto outer = ex.spawn([](Executor& ex, int& out) -> Task<> {
    co_await ex.yield_now();
    out = co_await add_later(ex, 2, 3);
  }(ex, result));
  // Runs without moving the clock: the task gets past its yield and waits in add_later's 50 ms
  // sleep, so result is still 0.
  t.run_until_idle();
  EXPECT_EQ(result, 0);
  t.advance(Millis(50));
  EXPECT_EQ(result, 5);
  EXPECT_TRUE(outer.done());

  bool ran = false;
  ex.spawn([](Executor& ex, bool& ran) -> Task<> {
      co_await ex.sleep(Millis(10));
      ran = true;
    }(ex, ran))
      .detach();
  t.advance(Millis(10));
  EXPECT_TRUE(ran);

  bool cancelled_ran = false;
  auto doomed = ex.spawn([](Executor& ex, bool& r) -> Task<> {
    co_await ex.sleep(Millis(10));
    r = true;
  }(ex, cancelled_ran));
  // Lets the task reach its sleep first, so that reset cancels a wait already under way.
  t.run_until_idle();
  doomed.reset();
  t.advance(Millis(100));
  EXPECT_FALSE(cancelled_ran);
  // Infinity means no deadline is pending: the cancelled sleep has left no timer behind.
  EXPECT_EQ(ex.next_deadline(), std::numeric_limits<double>::infinity());
}

TEST(Tasks, ATaskSlotCancelsTheOldTaskWhenANewOneIsStored) {
  testing::TestApp t;
  Executor& ex = t->executor();
  std::vector<int> done;
  Task<> slot;
  auto make = [&](int id) {
    return ex.spawn([](Executor& ex, std::vector<int>& d, int id) -> Task<> {
      co_await ex.sleep(Millis(40));  // a debounce
      d.push_back(id);
    }(ex, done, id));
  };
  // The three tasks start at 0, 20 and 40 ms and would end at 40, 60 and 80. Each store comes
  // before the old task's end, so only 3 is recorded by 140 ms.
  slot = make(1);
  t.advance(Millis(20));
  slot = make(2);
  t.advance(Millis(20));
  slot = make(3);
  t.advance(Millis(100));
  EXPECT_EQ(done, std::vector<int>{3});
}

TEST(Timers, OneShotAndRepeatingFollowTheClock) {
  testing::TestApp t;
  std::vector<double> fired;
  // The minus sign marks the one-shot's entry among those of the repeating timer.
  Timer once(t->executor(), Millis(250), [&] { fired.push_back(-t->clock().now_ms()); });
  Timer every(
      t->executor(), Millis(80), [&] { fired.push_back(t->clock().now_ms()); }, true);
  t.advance(Millis(300));
  // The callbacks see their own due times, not 300, so advance stops the clock at each deadline on
  // the way. The next repeat would be at 320.
  EXPECT_EQ(fired, (std::vector<double>{80, 160, 240, -250}));
  every.cancel();
  EXPECT_FALSE(every.active());
  t.advance(Millis(300));
  EXPECT_EQ(fired.size(), 4u);
}

TEST(Channels, ThreadsSendAndTheTaskSeesClosedAndEmpty) {
  testing::TestApp t;
  auto [tx, rx] = channel<int>(t->executor());
  std::vector<int> got;
  bool closed = false;
  auto reader =
      t->executor().spawn([](Receiver<int>& rx, std::vector<int>& got, bool& closed) -> Task<> {
        for (;;) {
          auto v = co_await rx.recv();
          // An empty value means the channel is closed and drained, which is the reader's only way
          // out.
          if (!v) break;
          got.push_back(*v);
        }
        closed = true;
      }(rx, got, closed));
  // The sender moves into the thread's function and is destroyed with it, which closes the channel
  // after the last value.
  std::thread producer([tx = std::move(tx)]() mutable {
    for (int i = 0; i < 100; ++i) tx.send(i);
  });
  producer.join();
  ASSERT_TRUE(t->run_until([&] { return closed; }, Millis(5000)));
  ASSERT_EQ(got.size(), 100u);
  EXPECT_EQ(got.front(), 0);
  EXPECT_EQ(got.back(), 99);
}

TEST(Channels, OneSlotRefusesASecondValue) {
  testing::TestApp t;
  auto [tx, rx] = channel<std::string>(t->executor(), 1);
  EXPECT_TRUE(tx.send("a"));
  EXPECT_FALSE(tx.send("b"));
  EXPECT_EQ(rx.try_recv(), "a");
  // The queue is empty again, but tx is still alive, so the channel does not count as closed.
  EXPECT_FALSE(rx.closed_and_empty());
}

TEST(Executors, BackgroundAndBlockingWorkReportOnTheUiThread) {
  testing::TestApp t;
  Executor& ex = t->executor();
  auto ui_thread = std::this_thread::get_id();
  std::vector<std::string> log;
  auto task =
      ex.spawn([](Executor& ex, std::vector<std::string>& log, std::thread::id ui) -> Task<> {
        auto where = co_await ex.background([] { return std::this_thread::get_id(); });
        log.push_back(where == ui ? "pool on ui" : "pool off ui");
        int v = co_await ex.blocking([] { return 42; });
        // Checks the thread after the await: the work may run elsewhere, but the coroutine must
        // resume on the loop's thread.
        log.push_back(std::this_thread::get_id() == ui ? "back on ui " + std::to_string(v)
                                                       : "wrong thread");
      }(ex, log, ui_thread));
  ASSERT_TRUE(t->run_until([&] { return task.done(); }, Millis(5000)));
  EXPECT_EQ(log, (std::vector<std::string>{"pool off ui", "back on ui 42"}));
}

TEST(Executors, ACancelledWaitOnBackgroundWorkDropsTheResult) {
  testing::TestApp t;
  Executor& ex = t->executor();
  // Holds the background job open until the task has been dropped, so its result always arrives
  // with nobody waiting. Atomic because two threads use it.
  std::atomic<bool> release{false};
  bool resumed = false;
  auto task = ex.spawn([](Executor& ex, std::atomic<bool>& rel, bool& resumed) -> Task<> {
    co_await ex.background([&rel] {
      while (!rel) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return 1;
    });
    resumed = true;
  }(ex, release, resumed));
  t.run_until_idle();
  task.reset();
  release = true;
  // The condition is never true, so the loop turns for the full 100 ms and a late result has time
  // to show itself.
  t->run_until([] { return false; }, Millis(100));
  EXPECT_FALSE(resumed);
}

TEST(Globals, SetUpdateAndObserve) {
  testing::TestApp t;
  struct Theme {
    int scheme = 0;
  };
  int seen = 0;
  t->set_global(Theme{});
  // Registered after set_global, so only the update below is counted.
  auto sub = t->observe_global<Theme>([&] { ++seen; });
  t->update_global<Theme>([](Theme& th) { th.scheme = 2; });
  EXPECT_EQ(t->global<Theme>().scheme, 2);
  EXPECT_EQ(seen, 1);
  Appearance last = Appearance::Light;
  auto as = t->observe_appearance([&](Appearance a) { last = a; });
  t->set_appearance(Appearance::Dark);
  EXPECT_EQ(last, Appearance::Dark);
}

}  // namespace
}  // namespace tarv::ui
