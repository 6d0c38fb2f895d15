#pragma once
// Calls back on the UI thread while a descriptor polls readable, so a loop
// can read a socket itself instead of being woken by a thread that read it.
// The watch starts disabled; it never reads, closes or owns the descriptor,
// which must outlive it.

#include <functional>
#include <memory>

namespace tarv::ui {

class App;

class ReadableWatch {
 public:
  // None in test mode, whose loop is driven by hand and polls nothing.
  static std::unique_ptr<ReadableWatch> make(App& app, int fd, std::function<void()> on_readable);
  virtual ~ReadableWatch() = default;
  // Level-triggered: an enabled watch is called again as long as the
  // descriptor stays readable, so the callback reads what is there or
  // disables the watch.
  virtual void set_enabled(bool enabled) = 0;
  virtual bool enabled() const = 0;
};

}  // namespace tarv::ui
