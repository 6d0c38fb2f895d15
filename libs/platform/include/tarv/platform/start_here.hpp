#pragma once
// Where a vforked child first runs. The kernel places a new process on the
// processor it thinks least busy, and places it again at its exec, which
// is seldom the one its parent leaves idle while it waits for that exec:
// on a busy machine the child queues there behind another program, on a
// virtual one it waits for a sleeping processor to be woken, either way
// for milliseconds (measured on a loaded machine: 3.5 ms median from the
// vfork to the exec, against 0.13 ms on the parent's own processor).
//
// Holding the parent thread to its processor across the vfork makes the
// child inherit that one processor. A child that becomes someone else's
// program gives itself the parent's full set back before its exec, so the
// program starts with it (and the exec may place it elsewhere). A child
// that becomes one of our own programs keeps the one processor through the
// exec as well and is handed the full set in its environment, which the
// program takes back first thing (take_handed_processors).

#include <sched.h>

#include <optional>
#include <string>
#include <string_view>

namespace tarv::platform {

// The variable that hands a started program of ours its processor set.
inline constexpr std::string_view handed_processors_variable = "TARV_HANDED_PROCESSORS";

class StartHere {
 public:
  // Holds the calling thread to the processor it is running on. Does
  // nothing when the thread's set cannot be read or set, or has only one.
  StartHere() noexcept;
  // The thread's own set again (every processor its cpuset allows, when
  // the set no longer fits it).
  ~StartHere();
  StartHere(const StartHere&) = delete;
  StartHere& operator=(const StartHere&) = delete;

  // In the child between vfork and exec: the parent's full set again, or
  // every processor its cpuset allows when that set no longer fits it.
  // System calls only, async-signal-safe.
  void release_in_child() const noexcept;

  // "NAME=LIST" handing the thread's own set to a started program of ours
  // that takes it back itself; nothing when the thread is not held.
  std::optional<std::string> handed() const;

 private:
  cpu_set_t saved_{};
  bool held_ = false;
};

// The processors as a list of numbers and ranges ("0-3,8"), and back. A
// list that names no processor, or one past the set's size, reads as none.
std::string processor_list(const cpu_set_t& set);
std::optional<cpu_set_t> read_processor_list(std::string_view text);

// In a program started with a handed set: takes that set and removes the
// variable, so nothing this program starts inherits it. Call before any
// thread or child is started.
void take_handed_processors() noexcept;

}  // namespace tarv::platform
