#pragma once
// With the stage probe on, the moment a key press from the display reaches
// the main thread ("window.x_event"), before Qt turns it into a key event:
// the time between it and "window.key" is Qt's own share of a key's way.

#include <QAbstractNativeEventFilter>

#include <functional>
#include <memory>
#include <string_view>

namespace tarv::ui {

class KeyArrival final : public QAbstractNativeEventFilter {
 public:
  // Null where the platform is not X (no display events to watch).
  static std::unique_ptr<KeyArrival> install(std::function<void(std::string_view)> stage);
  ~KeyArrival() override;
  KeyArrival(const KeyArrival&) = delete;
  KeyArrival& operator=(const KeyArrival&) = delete;

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  explicit KeyArrival(std::function<void(std::string_view)> stage) : stage_(std::move(stage)) {}
  std::function<void(std::string_view)> stage_;
};

}  // namespace tarv::ui
