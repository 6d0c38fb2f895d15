#include "tarv/ui/readable_watch.hpp"

#include <QSocketNotifier>

#include "app_impl.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::ui {

namespace {

class QtReadableWatch final : public ReadableWatch {
 public:
  QtReadableWatch(App::Impl& app, int fd, std::function<void()> on_readable)
      : notifier_(fd, QSocketNotifier::Read), on_readable_(std::move(on_readable)) {
    notifier_.setEnabled(false);
    QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_, [this, &app] {
      on_readable_();
      // What the callback read was handed on to jobs of this loop (a view's
      // output among them): they run, and a frame they asked for is
      // painted, in this turn rather than after another trip through the
      // event queue.
      app.drain();
    });
  }
  void set_enabled(bool enabled) override { notifier_.setEnabled(enabled); }
  bool enabled() const override { return notifier_.isEnabled(); }

 private:
  QSocketNotifier notifier_;
  std::function<void()> on_readable_;
};

}  // namespace

std::unique_ptr<ReadableWatch> ReadableWatch::make(App& app, int fd,
                                                   std::function<void()> on_readable) {
  if (app.test_mode() || fd < 0) return nullptr;
  return std::make_unique<QtReadableWatch>(app.impl(), fd, std::move(on_readable));
}

}  // namespace tarv::ui
