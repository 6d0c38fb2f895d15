#pragma once
// The foreground executor: one queue of jobs run on the UI thread, timers on
// a clock that tests can drive by hand, a pool of background threads, and
// coroutine tasks that are cancelled when their Task handle is destroyed.

#include <atomic>
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tarv::ui {

using Millis = std::chrono::milliseconds;

// Monotonic and wall time, read through the layer so tests can drive it.
class Clock {
 public:
  explicit Clock(bool manual);
  bool manual() const { return manual_; }
  // Milliseconds since the clock was made (fractional in real mode).
  double now_ms() const;
  // Unix time in milliseconds; in manual mode a fixed start plus advances.
  std::int64_t wall_ms() const;
  // Manual mode only.
  void set_now(double ms);

 private:
  bool manual_;
  double manual_now_ = 0;
  std::chrono::steady_clock::time_point start_;
};

class Executor;

namespace detail {

struct PromiseBase;

// One pending resumption of a suspended coroutine. The awaiter that made it
// clears `alive` when its frame is destroyed, so a late wake is harmless.
struct Wake {
  std::coroutine_handle<> handle;
  PromiseBase* root = nullptr;
  std::atomic<bool> alive{true};
};
void resume(Wake& w);

struct PromiseBase {
  std::coroutine_handle<> self;
  std::coroutine_handle<> continuation;
  PromiseBase* root = this;
  bool started = false, done = false, detached = false, running = false, cancel_requested = false;
  std::shared_ptr<Wake> start_wake;
  ~PromiseBase() {
    if (start_wake) start_wake->alive = false;
  }
};

struct FinalAwaiter {
  bool await_ready() noexcept { return false; }
  template <class P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
    PromiseBase& p = h.promise();
    p.done = true;
    if (p.continuation) return p.continuation;
    return std::noop_coroutine();
  }
  void await_resume() noexcept {}
};

template <class T>
struct PromiseValue : PromiseBase {
  std::optional<T> value;
  void return_value(T v) { value.emplace(std::move(v)); }
  T take() { return std::move(*value); }
};
template <>
struct PromiseValue<void> : PromiseBase {
  void return_void() {}
  void take() {}
};

// Destroys a task frame now, or after it suspends when it is running.
void drop_frame(PromiseBase& p);
// Lets a frame outlive its Task handle; it frees itself when it ends.
void detach_frame(PromiseBase& p);

}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
 public:
  struct promise_type : detail::PromiseValue<T> {
    Task get_return_object() {
      auto h = std::coroutine_handle<promise_type>::from_promise(*this);
      this->self = h;
      return Task(h);
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    detail::FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { std::terminate(); }
  };

  Task() = default;
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Task() { reset(); }

  // Cancels the task: its frame (and every awaiter in it) is destroyed.
  void reset() {
    if (h_) detail::drop_frame(std::exchange(h_, {}).promise());
  }
  // Runs to the end without a handle.
  void detach() {
    if (h_) detail::detach_frame(std::exchange(h_, {}).promise());
  }
  bool valid() const { return bool(h_); }
  bool done() const { return h_ && h_.promise().done; }
  detail::PromiseBase* promise() const { return h_ ? &h_.promise() : nullptr; }

  struct Awaiter {
    std::coroutine_handle<promise_type> child;
    bool await_ready() const noexcept { return child.promise().done; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
      auto& cp = child.promise();
      cp.continuation = parent;
      if (cp.started) return std::noop_coroutine();
      cp.started = true;
      cp.root = parent.promise().root;
      return child;
    }
    T await_resume() { return child.promise().take(); }
  };
  // Awaiting a task that has not started runs it inline.
  Awaiter operator co_await() && noexcept { return Awaiter{h_}; }

 private:
  explicit Task(std::coroutine_handle<promise_type> h) : h_(h) {}
  std::coroutine_handle<promise_type> h_;
};

// A posted wake-up box that outlives the executor, so threads that finish
// late have somewhere safe to post to.
class Mailbox;

class Executor {
 public:
  explicit Executor(Clock& clock, int background_threads = 4);
  ~Executor();
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  Clock& clock() { return clock_; }

  // Runs `fn` on the UI thread soon. Safe from any thread.
  void post(std::function<void()> fn);
  // Runs queued jobs until the queue is empty; returns whether any ran.
  // Jobs put off to the next turn are not among them.
  bool run_ready();
  // The same, but once `until` has passed the jobs still waiting are left
  // for the loop's next turn (the loop is woken for them).
  bool run_ready_until(std::chrono::steady_clock::time_point until);
  // Runs `fn` on the UI thread in the loop's next turn, after the window
  // system's events and the frames asked for meanwhile. UI thread only.
  void post_next_turn(std::function<void()> fn);
  // Starts a turn of the loop: the jobs put off to it become ready.
  // Returns whether there were any.
  bool begin_turn();
  bool next_turn_waiting() const { return !next_turn_.empty(); }
  // Blocks the calling (UI) thread until a job is posted or `timeout` passes.
  void wait_for_post(Millis timeout);
  // Called from any thread whenever a job or a timer is added, so the event
  // loop can wake up and re-arm its timer.
  void set_waker(std::function<void()> waker);

  // Timers on the executor's clock.
  using TimerId = std::uint64_t;
  TimerId schedule(double at_ms, std::function<void()> fn);
  void cancel(TimerId id);
  // Deadline of the earliest timer, or +inf.
  double next_deadline() const;
  // Fires every timer whose deadline has passed on the clock.
  void run_due_timers();

  // Starts a task on the next turn of the loop and returns it.
  template <class T>
  Task<T> spawn(Task<T> task) {
    start(task.promise());
    return task;
  }

  // Runs `fn` on a background thread; awaiting yields its result on the UI
  // thread. `fn` must not touch UI state.
  template <class F>
  auto background(F fn);
  // Runs `fn` on a new thread of its own (for calls that may block long).
  template <class F>
  auto blocking(F fn);

  // co_await sleep(ms): resumes after `ms` on the clock; cancelled with its task.
  auto sleep(Millis ms);
  // co_await yield_now(): lets other jobs run first, and the loop take
  // its input and paint its frames before the task goes on.
  auto yield_now();

  std::shared_ptr<Mailbox> mailbox() const { return mailbox_; }
  void submit_background(std::function<void()> job);
  static void submit_thread(std::function<void()> job);
  void start(detail::PromiseBase* p);

 private:
  struct Timers;
  struct Pool;
  Clock& clock_;
  std::shared_ptr<Mailbox> mailbox_;
  std::unique_ptr<Timers> timers_;
  std::unique_ptr<Pool> pool_;
  std::deque<std::function<void()>> next_turn_;
  void put_back(std::deque<std::function<void()>> jobs);
};

// Posts to the UI thread from anywhere, as long as the mailbox lives.
void mailbox_post(const std::shared_ptr<Mailbox>& box, std::function<void()> fn);

// A timer handle: the callback stops when the handle is destroyed.
class Timer {
 public:
  Timer() = default;
  // One-shot after `after`, or every `after` when `repeat`.
  Timer(Executor& ex, Millis after, std::function<void()> fn, bool repeat = false);
  Timer(Timer&&) noexcept;
  Timer& operator=(Timer&&) noexcept;
  ~Timer();
  void cancel();
  bool active() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

namespace detail {

struct SleepAwaiter {
  Executor* ex;
  double at;
  std::shared_ptr<Wake> wake;
  Executor::TimerId id = 0;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    wake = std::make_shared<Wake>();
    wake->handle = h;
    wake->root = h.promise().root;
    id = ex->schedule(at, [w = wake] {
      if (w->alive) resume(*w);
    });
  }
  void await_resume() noexcept { id = 0; }
  SleepAwaiter(Executor* e, double a) : ex(e), at(a) {}
  SleepAwaiter(SleepAwaiter&& o) noexcept
      : ex(o.ex), at(o.at), wake(std::move(o.wake)), id(std::exchange(o.id, 0)) {}
  ~SleepAwaiter() {
    if (wake) wake->alive = false;
    if (id) ex->cancel(id);
  }
};

struct YieldAwaiter {
  Executor* ex;
  std::shared_ptr<Wake> wake;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    wake = std::make_shared<Wake>();
    wake->handle = h;
    wake->root = h.promise().root;
    ex->post_next_turn([w = wake] {
      if (w->alive) resume(*w);
    });
  }
  void await_resume() noexcept {}
  ~YieldAwaiter() {
    if (wake) wake->alive = false;
  }
};

template <class R>
struct OffThread {
  std::optional<R> value;
};
template <>
struct OffThread<void> {
  std::optional<bool> value;
};

// Awaits work run off the UI thread; the result is delivered by the mailbox.
template <class F, class R>
struct OffThreadAwaiter {
  std::shared_ptr<Mailbox> box;
  F fn;
  bool own_thread;
  Executor* ex;
  std::shared_ptr<OffThread<R>> state = std::make_shared<OffThread<R>>();
  std::shared_ptr<Wake> wake;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    wake = std::make_shared<Wake>();
    wake->handle = h;
    wake->root = h.promise().root;
    auto job = [box = box, fn = std::move(fn), st = state, w = wake]() mutable {
      if constexpr (std::is_void_v<R>) {
        fn();
        st->value = true;
      } else {
        st->value.emplace(fn());
      }
      mailbox_post(box, [w] {
        if (w->alive) resume(*w);
      });
    };
    if (own_thread)
      Executor::submit_thread(std::move(job));
    else
      ex->submit_background(std::move(job));
  }
  R await_resume() {
    if constexpr (!std::is_void_v<R>) return std::move(*state->value);
  }
  OffThreadAwaiter(std::shared_ptr<Mailbox> b, F f, bool own, Executor* e)
      : box(std::move(b)), fn(std::move(f)), own_thread(own), ex(e) {}
  OffThreadAwaiter(OffThreadAwaiter&&) = default;
  ~OffThreadAwaiter() {
    if (wake) wake->alive = false;
  }
};

}  // namespace detail

inline auto Executor::sleep(Millis ms) {
  return detail::SleepAwaiter(this, clock_.now_ms() + double(ms.count()));
}
inline auto Executor::yield_now() { return detail::YieldAwaiter{this, {}}; }

template <class F>
auto Executor::background(F fn) {
  using R = std::invoke_result_t<F&>;
  return detail::OffThreadAwaiter<F, R>(mailbox_, std::move(fn), false, this);
}
template <class F>
auto Executor::blocking(F fn) {
  using R = std::invoke_result_t<F&>;
  return detail::OffThreadAwaiter<F, R>(mailbox_, std::move(fn), true, this);
}

}  // namespace tarv::ui
