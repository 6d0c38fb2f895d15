#pragma once
// The Qt window behind a Window: paints the frame into the backing store and
// turns Qt's events into the layer's. On X the backing store is the layer's
// own shared-memory one (painting waits for no answer of the server); on
// other platforms, or where that store cannot be had, it is Qt's.

#include <QRasterWindow>
#include <QRegion>
#include <QTimer>

#include <memory>

#include "busy_trim.hpp"
#include "shm_store.hpp"
#include "window_impl.hpp"

namespace tarv::ui {

class Surface final : public QRasterWindow {
 public:
  explicit Surface(Window::Impl& w);
  // The window took a new size (from the platform or from the program).
  void size_changed() { resize_settled_.start(); }
  Window::Impl& impl() const { return w_; }
  // Hands a drag to the platform once the current event is done.
  void start_platform_drag(DragOutData data);
  // Paints the dirty parts when the loop's current turn is done (or as
  // soon as the loop is free), without waiting for the update timer.
  void paint_promptly();
  // At the end of a turn of the loop: paints now when that was asked.
  void paint_if_asked();
  // Asks the platform for the next frame, which paints what it changed.
  void request_frame();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void exposeEvent(QExposeEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  bool event(QEvent* e) override;

 private:
  Window::Impl& w_;
  bool left_alt_ = false, right_alt_ = false;
  bool prompt_posted_ = false;
  bool prompt_asked_ = false;
  std::unique_ptr<ShmStore> store_;
  bool store_tried_ = false;
  QRegion store_damage_;  // marked for the store's next painting
  // A while after the last resize step, the pictures made for sizes the
  // window went through are let go and the memory handed back.
  QTimer resize_settled_;
  // A while after a busy spell of frames, the memory it freed goes back.
  BusyTrim busy_trim_;
  QTimer frames_settled_;
  void painted();
  void mark_damage();
  void mark(const QRect& r);
  void mark_all();
  bool uses_store();
  void paint_store(bool show_all);
  void paint_exposed();
};

// The layer's reading of a Qt key event (no value for keys it has no name for).
std::optional<KeyDownEvent> translate_key(int qt_key, int qt_modifiers, const QString& text);
Modifiers translate_modifiers(int qt_modifiers);

}  // namespace tarv::ui
