#pragma once
// Where a vforked child first runs. The kernel places a new process on the
// processor it thinks least busy, which is seldom the one its parent is
// about to leave idle while it waits for the exec: on a busy machine the
// child queues there behind another program, on a virtual one it waits for
// a sleeping processor to be woken, either way for milliseconds (measured
// here: 3.5 ms median to the exec against 0.13 ms on the parent's own).
// Holding the parent thread to its processor across the vfork makes the
// child inherit that one processor, and the child gives itself back the
// parent's full set before its exec, so the program it becomes is placed
// as freely as ever.

#include <sched.h>

namespace tarv::platform {

class StartHere {
 public:
  // Holds the calling thread to the processor it is running on. Does
  // nothing when the thread's set cannot be read or set.
  StartHere() noexcept;
  // The thread's own set again.
  ~StartHere();
  StartHere(const StartHere&) = delete;
  StartHere& operator=(const StartHere&) = delete;

  // In the child between vfork and exec: the parent's full set again. One
  // system call, async-signal-safe; a failure leaves the child on the one
  // processor, which only costs it speed.
  void release_in_child() const noexcept;

 private:
  cpu_set_t saved_{};
  bool held_ = false;
};

}  // namespace tarv::platform
