#include "tarv/ui/readable_watch.hpp"

#include <QSocketNotifier>

#include "tarv/ui/app.hpp"

namespace tarv::ui {

namespace {

class QtReadableWatch final : public ReadableWatch {
 public:
  QtReadableWatch(int fd, std::function<void()> on_readable)
      : notifier_(fd, QSocketNotifier::Read), on_readable_(std::move(on_readable)) {
    notifier_.setEnabled(false);
    // What the callback hands on to jobs of this loop runs after it, from
    // the loop's queue (already awake, it sleeps no more): run here, a job
    // could end the owner of this watch while its notifier is signalling.
    QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_,
                     [this] { on_readable_(); });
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
  return std::make_unique<QtReadableWatch>(fd, std::move(on_readable));
}

}  // namespace tarv::ui
