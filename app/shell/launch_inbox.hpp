#pragma once
// The window's end of the session hand-over (launch_handover.hpp): it
// listens while the window is open, reads each caller on a thread of its
// own (a caller that never writes holds up nothing) and hands each request
// taken to the window on the UI thread. A loop driven by hand (tests)
// polls nothing, so there it does not listen at all.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "shell/background.hpp"
#include "shell/launch_handover.hpp"
#include "shell/tasks.hpp"
#include "tarv/platform/unique_fd.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/readable_watch.hpp"

namespace tarv::handover {

class Inbox {
 public:
  template <class W>
  struct Host {
    std::function<Inbox&(W&)> self;
    std::function<void(W&, LaunchRequest, ui::Context<W>&)> arrived;
  };

  Inbox() = default;
  Inbox(Inbox&&) = default;
  Inbox& operator=(Inbox&&) = delete;
  ~Inbox();

  // Listens on the data directory's socket; nothing when another window
  // listens there already (that one takes the requests). The host is the
  // window's static table: the watch keeps a pointer to it.
  template <class W>
  void open(const Host<W>& host, const std::filesystem::path& data_dir, ui::Context<W>& cx);
  bool listening() const { return watch_ != nullptr; }

 private:
  template <class W>
  void readable(const Host<W>& host, ui::Context<W>& cx);
  void note_bound();

  std::filesystem::path path_;
  // The socket file bound, told apart from one another window binds later.
  std::uint64_t bound_device_ = 0, bound_inode_ = 0;
  platform::UniqueFd listener_;
  // Goes before the descriptor it polls (declared after it).
  std::unique_ptr<ui::ReadableWatch> watch_;
  tasks::Tasks reads_;
};

template <class W>
void Inbox::open(const Host<W>& host, const std::filesystem::path& data_dir, ui::Context<W>& cx) {
  if (cx.app().test_mode() || watch_) return;
  auto listener = listen(data_dir);
  if (!listener) return;
  listener_ = std::move(*listener);
  path_ = endpoint(data_dir);
  note_bound();
  const auto* h = &host;
  // The callback only posts: the window's work runs from the loop's queue,
  // never inside the notifier's own signal.
  watch_ = ui::ReadableWatch::make(
      cx.app(), listener_.get(), [h, self = cx.weak_entity(), app = &cx.app()] {
        app->executor().post([h, self] {
          self.update([&](W& w, ui::Context<W>& cx) { h->self(w).readable(*h, cx); });
        });
      });
  if (watch_) watch_->set_enabled(true);
}

template <class W>
void Inbox::readable(const Host<W>& host, ui::Context<W>& cx) {
  while (auto caller = accept_caller(listener_.get())) {
    auto rx = runtime::background(
        cx.executor(),
        [caller = std::make_shared<platform::UniqueFd>(std::move(*caller))]() mutable {
          return read_request(std::move(*caller));
        });
    if (!rx) continue;  // no thread: the caller sees no answer and opens its own window
    const auto* h = &host;
    reads_.push_on(cx.executor(), cx.spawn([rx = std::move(*rx),
                                            h](ui::WeakEntity<W> self) mutable -> ui::Task<> {
      auto request = co_await rx.recv();
      if (!request || !*request) co_return;
      self.update([&](W& w, ui::Context<W>& cx) { h->arrived(w, std::move(**request), cx); });
    }));
  }
}

}  // namespace tarv::handover
