/*
 * Runs posted closures, timers and coroutine tasks for one loop, and hands other work to
 * background threads. Threads reach the loop through the locked mailbox; the timer maps and
 * next-turn list have no lock, so calls that touch them belong on the loop's thread. The loop
 * drains the mailbox with run_ready or run_ready_until, fires timers with run_due_timers and can
 * sleep until next_deadline. Starting a task only posts its first resume.
 */
#include "tarv/ui/executor.hpp"

#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tarv::ui {

// ---- Clock ----

Clock::Clock(bool manual) : manual_(manual), start_(std::chrono::steady_clock::now()) {}

double Clock::now_ms() const {
  if (manual_) return manual_now_;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
      .count();
}

std::int64_t Clock::wall_ms() const {
  // A fixed start keeps test output stable: 2026-01-01T00:00:00Z.
  if (manual_) return 1767225600000 + std::int64_t(manual_now_);
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void Clock::set_now(double ms) {
  if (manual_ && ms > manual_now_) manual_now_ = ms;
}

// ---- Task frames ----

namespace detail {

// A frame may be woken while its root is already running further up the stack. Only the outermost
// call clears running and destroys the root, since destroying a coroutine that is still executing
// is undefined. It does so when drop_frame asked meanwhile, or when a detached task has finished.
void resume(Wake& w) {
  PromiseBase* root = w.root;
  bool outer = !root->running;
  root->running = true;
  w.handle.resume();
  if (!outer) return;
  root->running = false;
  if (root->cancel_requested || (root->detached && root->done)) root->self.destroy();
}

void drop_frame(PromiseBase& p) {
  if (&p == p.root && p.running) {
    p.cancel_requested = true;
    return;
  }
  p.self.destroy();
}

// A task that has already finished gets no later resume to free it, so it goes here; an unfinished
// one is freed by resume.
void detach_frame(PromiseBase& p) {
  p.detached = true;
  if (p.done && !p.running) p.self.destroy();
}

}  // namespace detail

// ---- Mailbox ----

class Mailbox {
 public:
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::function<void()>> jobs;
  std::function<void()> waker;
  bool closed = false;
};

void mailbox_post(const std::shared_ptr<Mailbox>& box, std::function<void()> fn) {
  std::function<void()> waker;
  {
    std::lock_guard lock(box->mu);
    if (box->closed) return;
    box->jobs.push_back(std::move(fn));
    // Copied under the lock but called after its release, so a waker that itself posts does not
    // deadlock on mu.
    waker = box->waker;
  }
  box->cv.notify_all();
  if (waker) waker();
}

// ---- Timers ----

struct Executor::Timers {
  // The id breaks ties: timers with equal deadlines fire in the order they were scheduled.
  std::map<std::pair<double, TimerId>, std::function<void()>> by_deadline;
  std::unordered_map<TimerId, double> deadline_of;
  TimerId next_id = 1;
};

// ---- Background pool ----

struct Executor::Pool {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::function<void()>> jobs;
  bool stopping = false;
  std::vector<std::thread> threads;

  explicit Pool(int n) {
    for (int i = 0; i < n; ++i) threads.emplace_back([this] { work(); });
  }
  ~Pool() {
    {
      std::lock_guard lock(mu);
      stopping = true;
      jobs.clear();
    }
    cv.notify_all();
    for (auto& t : threads) t.join();
  }
  void work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return stopping || !jobs.empty(); });
        if (stopping) return;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      job();
    }
  }
};

// ---- Executor ----

Executor::Executor(Clock& clock, int background_threads)
    : clock_(clock),
      mailbox_(std::make_shared<Mailbox>()),
      timers_(std::make_unique<Timers>()),
      pool_(std::make_unique<Pool>(background_threads)) {}

Executor::~Executor() {
  // Joins the workers while the mailbox is still open; what their last jobs post is dropped below,
  // unrun.
  pool_.reset();
  std::deque<std::function<void()>> left;
  {
    std::lock_guard lock(mailbox_->mu);
    mailbox_->closed = true;
    mailbox_->waker = nullptr;
    // Swapped out so the closures are destroyed after the lock is released: a destructor that
    // posts would otherwise lock mu twice.
    left.swap(mailbox_->jobs);
  }
  // Jobs hold wake records and results; dropping them here resumes nothing.
}

void Executor::post(std::function<void()> fn) { mailbox_post(mailbox_, std::move(fn)); }

void Executor::post_next_turn(std::function<void()> fn) {
  next_turn_.push_back(std::move(fn));
  // The loop must come round again even if nothing else is posted.
  std::function<void()> waker;
  {
    std::lock_guard lock(mailbox_->mu);
    waker = mailbox_->waker;
  }
  mailbox_->cv.notify_all();
  if (waker) waker();
}

bool Executor::begin_turn() {
  if (next_turn_.empty()) return false;
  auto jobs = std::exchange(next_turn_, {});
  for (auto& job : jobs) post(std::move(job));
  return true;
}

bool Executor::run_ready() { return run_ready_until(std::chrono::steady_clock::time_point::max()); }

// Jobs posted by a running job are taken up in the next round, so without a limit this returns
// only once the mailbox is empty. The limit is read after each job, so at least one waiting job
// runs even when it has already passed.
bool Executor::run_ready_until(std::chrono::steady_clock::time_point until) {
  bool any = false;
  for (;;) {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(mailbox_->mu);
      batch.swap(mailbox_->jobs);
    }
    if (batch.empty()) return any;
    any = true;
    while (!batch.empty()) {
      auto job = std::move(batch.front());
      batch.pop_front();
      job();
      if (std::chrono::steady_clock::now() >= until) {
        put_back(std::move(batch));
        return true;
      }
    }
  }
}

void Executor::put_back(std::deque<std::function<void()>> jobs) {
  std::function<void()> waker;
  {
    std::lock_guard lock(mailbox_->mu);
    // Ahead of what came meanwhile: jobs keep the order they were posted in.
    jobs.insert(jobs.end(), std::make_move_iterator(mailbox_->jobs.begin()),
                std::make_move_iterator(mailbox_->jobs.end()));
    // With B and C left of a batch and D posted meanwhile, the mailbox becomes B, C, D.
    mailbox_->jobs.swap(jobs);
    waker = mailbox_->waker;
  }
  if (waker) waker();
}

void Executor::wait_for_post(Millis timeout) {
  std::unique_lock lock(mailbox_->mu);
  mailbox_->cv.wait_for(lock, timeout, [&] { return !mailbox_->jobs.empty(); });
}

void Executor::set_waker(std::function<void()> waker) {
  std::lock_guard lock(mailbox_->mu);
  mailbox_->waker = std::move(waker);
}

Executor::TimerId Executor::schedule(double at_ms, std::function<void()> fn) {
  TimerId id = timers_->next_id++;
  timers_->by_deadline.emplace(std::make_pair(at_ms, id), std::move(fn));
  timers_->deadline_of.emplace(id, at_ms);
  std::function<void()> waker;
  {
    std::lock_guard lock(mailbox_->mu);
    waker = mailbox_->waker;
  }
  if (waker) waker();
  return id;
}

void Executor::cancel(TimerId id) {
  auto it = timers_->deadline_of.find(id);
  if (it == timers_->deadline_of.end()) return;
  timers_->by_deadline.erase({it->second, id});
  timers_->deadline_of.erase(it);
}

double Executor::next_deadline() const {
  if (timers_->by_deadline.empty()) return std::numeric_limits<double>::infinity();
  return timers_->by_deadline.begin()->first.first;
}

void Executor::run_due_timers() {
  double now = clock_.now_ms();
  while (!timers_->by_deadline.empty()) {
    auto it = timers_->by_deadline.begin();
    if (it->first.first > now) break;
    auto fn = std::move(it->second);
    timers_->deadline_of.erase(it->first.second);
    // Gone from both maps before the callback runs, which may itself schedule or cancel timers.
    timers_->by_deadline.erase(it);
    fn();
  }
}

void Executor::submit_background(std::function<void()> job) {
  {
    std::lock_guard lock(pool_->mu);
    if (pool_->stopping) return;
    pool_->jobs.push_back(std::move(job));
  }
  pool_->cv.notify_one();
}

// The destructor does not join this thread, so the job must not count on the Executor still being
// there.
void Executor::submit_thread(std::function<void()> job) { std::thread(std::move(job)).detach(); }

void Executor::start(detail::PromiseBase* p) {
  if (!p || p->started) return;
  p->started = true;
  auto wake = std::make_shared<detail::Wake>();
  wake->handle = p->self;
  wake->root = p;
  p->start_wake = wake;
  // The frame may go away before this job's turn comes, so alive is read then and not now.
  post([wake] {
    if (wake->alive) detail::resume(*wake);
  });
}

// ---- Timer ----

struct Timer::State {
  // Not owned: the Executor must outlive a Timer that is still armed, as cancel calls into it.
  Executor* ex = nullptr;
  Executor::TimerId id = 0;
  double deadline = 0;
  Millis period{0};
  bool repeat = false;
  std::function<void()> fn;
};

namespace {
void arm(const std::shared_ptr<Timer::State>& st);
}

Timer::Timer(Executor& ex, Millis after, std::function<void()> fn, bool repeat)
    : state_(std::make_shared<State>()) {
  state_->ex = &ex;
  state_->period = after;
  state_->repeat = repeat;
  state_->fn = std::move(fn);
  state_->deadline = ex.clock().now_ms() + double(after.count());
  arm(state_);
}

namespace {
void arm(const std::shared_ptr<Timer::State>& st) {
  std::weak_ptr<Timer::State> weak = st;
  st->id = st->ex->schedule(st->deadline, [weak] {
    auto s = weak.lock();
    if (!s) return;
    s->id = 0;
    if (s->repeat) {
      // Counted from the old deadline, not from now, so late firings do not drift. With deadline
      // 100, period 10 and now 135, one run_due_timers pass fires for 100, 110, 120 and 130, then
      // leaves 140 waiting. The minimum of 1 ms lets that pass end for a zero period.
      s->deadline += double(std::max<long>(1, long(s->period.count())));
      // Armed before the callback runs, so a cancel inside it also removes the next firing.
      arm(s);
    }
    auto fn = s->fn;  // the callback may cancel or replace the timer
    fn();
  });
}
}  // namespace

Timer::Timer(Timer&& o) noexcept = default;
Timer& Timer::operator=(Timer&& o) noexcept {
  if (this != &o) {
    // Without this the replaced timer's entry would sit in the Executor until its deadline, only
    // to find its state gone.
    cancel();
    state_ = std::move(o.state_);
  }
  return *this;
}
Timer::~Timer() { cancel(); }

void Timer::cancel() {
  if (state_ && state_->id) state_->ex->cancel(state_->id);
  state_.reset();
}

// During its own callback a one-shot timer already reads as inactive, a repeating one as active.
bool Timer::active() const { return state_ && state_->id != 0; }

}  // namespace tarv::ui
