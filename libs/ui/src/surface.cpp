#include "surface.hpp"

#include "app_impl.hpp"

#include <malloc.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextCharFormat>
#include <QUrl>
#include <QWheelEvent>

namespace tarv::ui {

namespace {

std::optional<MouseButton> button_of(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return MouseButton::Left;
    case Qt::MiddleButton: return MouseButton::Middle;
    case Qt::RightButton: return MouseButton::Right;
    default: return std::nullopt;
  }
}

Point pos(const QPointF& p) { return {float(p.x()), float(p.y())}; }

// US layout: the unshifted key of a shifted punctuation character.
char unshifted(char c) {
  static constexpr const char* from = "!@#$%^&*()_+{}|:\"<>?~";
  static constexpr const char* to = "1234567890-=[]\\;',./`";
  for (int i = 0; from[i]; ++i)
    if (from[i] == c) return to[i];
  return c;
}

std::optional<std::string> key_name(int k) {
  switch (k) {
    case Qt::Key_Left: return "left";
    case Qt::Key_Right: return "right";
    case Qt::Key_Up: return "up";
    case Qt::Key_Down: return "down";
    case Qt::Key_Home: return "home";
    case Qt::Key_End: return "end";
    case Qt::Key_PageUp: return "pageup";
    case Qt::Key_PageDown: return "pagedown";
    case Qt::Key_Insert: return "insert";
    case Qt::Key_Delete: return "delete";
    case Qt::Key_Backspace: return "backspace";
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return "tab";
    case Qt::Key_Return:
    case Qt::Key_Enter: return "enter";
    case Qt::Key_Escape: return "escape";
    case Qt::Key_Space: return "space";
    case Qt::Key_Shift: return "shift";
    case Qt::Key_Control: return "control";
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return "alt";
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return "platform";
    default: break;
  }
  if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return "f" + std::to_string(k - Qt::Key_F1 + 1);
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return std::string(1, char('a' + (k - Qt::Key_A)));
  if (k > 0x20 && k < 0x7f) return std::string(1, unshifted(char(k)));
  return std::nullopt;
}

// The text a key types, when it is something to insert: control characters
// (Ctrl chords) and empty texts (dead keys) type nothing. Characters outside
// the basic plane come as two UTF-16 units, so the code point decides.
std::optional<std::string> typed_text(const QString& text) {
  const auto points = text.toUcs4();
  if (points.isEmpty() || !QChar::isPrint(char32_t(points.front()))) return std::nullopt;
  return text.toStdString();
}

// The input method reads the text around the caret to reconvert and to
// delete before it; a window of it keeps each query small in a long text.
constexpr int kSurroundingUnits = 1024;

InputHandler::RangeText surrounding_text(InputHandler& h, int caret) {
  const int from = std::max(0, caret - kSurroundingUnits);
  const int to = caret > std::numeric_limits<int>::max() - kSurroundingUnits
                     ? std::numeric_limits<int>::max()
                     : caret + kSurroundingUnits;
  return h.text_for_range({from, to});
}

}  // namespace

Modifiers translate_modifiers(int m) {
  Modifiers out;
  out.control = m & Qt::ControlModifier;
  out.platform = out.control;
  out.alt = m & Qt::AltModifier;
  out.shift = m & Qt::ShiftModifier;
  return out;
}

std::optional<KeyDownEvent> translate_key(int qt_key, int m, const QString& text) {
  auto typed = typed_text(text);
  auto name = key_name(qt_key);
  // Keys beyond the US layout's (ö, é, ф, €, a character a compose sequence
  // made) have no name of ours: they are named by what they type, so their
  // text still reaches the terminal and every text input.
  if (!name && typed) name = text.toLower().toStdString();
  if (!name) return std::nullopt;
  KeyDownEvent ev;
  ev.chord.key = *name;
  ev.chord.ctrl = m & Qt::ControlModifier;
  ev.chord.alt = m & Qt::AltModifier;
  ev.chord.shift = (m & Qt::ShiftModifier) || qt_key == Qt::Key_Backtab;
  ev.chord.super = m & Qt::MetaModifier;
  if (is_modifier_key(*name)) {
    ev.keystroke.key = *name;
    ev.keystroke.modifiers = translate_modifiers(m);
  } else {
    ev.keystroke = keystroke_for(ev.chord);
  }
  ev.keystroke.key_char = typed;
  return ev;
}

Surface::Surface(Window::Impl& w) : w_(w) {
  setFlag(Qt::WindowType::Window);
  resize_settled_.setSingleShot(true);
  resize_settled_.setInterval(resize_settle_ms);
  QObject::connect(&resize_settled_, &QTimer::timeout, this, [this] {
    forget_sizes(w_.paint_cache);
    ::malloc_trim(0);
  });
  frames_settled_.setSingleShot(true);
  frames_settled_.setInterval(BusyTrim::quiet_ms);
  QObject::connect(&frames_settled_, &QTimer::timeout, this, [this] {
    if (busy_trim_.quiet()) ::malloc_trim(0);
  });
  QObject::connect(this, &QWindow::activeChanged, this, [this] {
    bool now = isActive();
    if (now == w_.active) return;
    w_.active = now;
    w_.activation_changed();
    auto observers = w_.activation_observers;
    for (auto& f : observers) f(w_.self, now);
  });
}

void Surface::start_platform_drag(DragOutData data) {
  // QDrag::exec runs its own loop: start it outside the event being handled.
  QPointer<Surface> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, data = std::move(data)] {
        if (!self) return;
        auto* mime = new QMimeData();
        if (!data.text.empty()) mime->setText(QString::fromStdString(data.text));
        QList<QUrl> urls;
        for (const auto& p : data.paths)
          urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
        if (!urls.isEmpty()) mime->setUrls(urls);
        QDrag drag(self.data());
        drag.setMimeData(mime);
        drag.exec(Qt::CopyAction);
      },
      Qt::QueuedConnection);
}

void Surface::paint_promptly() {
  // The loop's turn that asked paints the frame when its jobs are done
  // (paint_if_asked); asked outside one, an update request of our own goes
  // through the same path as the platform's (which waits its idle time
  // first). The platform's own request then finds nothing left dirty.
  prompt_asked_ = true;
  if (prompt_posted_) return;
  prompt_posted_ = true;
  QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::HighEventPriority);
}

void Surface::paint_if_asked() {
  if (!std::exchange(prompt_asked_, false) || !isExposed()) return;
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(this, &request);
}

void Surface::request_frame() {
  // Only what the frame changes is marked dirty, once it is built (see the
  // update request): the platform's request by itself repaints nothing.
  requestUpdate();
}

// Builds the pending frame and marks for painting what the frames since
// the last painting changed, so the backing store paints and the display
// receives only those boxes. The window's first painting is whole.
void Surface::mark_damage() {
  if (w_.app.test_mode() || !isExposed()) return;
  if (w_.dirty || !w_.frame) w_.build_frame();
  if (!w_.painted_once) {
    w_.unpainted.clear();
    mark_all();
    return;
  }
  for (const Bounds& r : w_.unpainted) {
    const int x0 = int(std::floor(r.x)), y0 = int(std::floor(r.y));
    mark(QRect(x0, y0, int(std::ceil(r.right())) - x0, int(std::ceil(r.bottom())) - y0));
  }
  w_.unpainted.clear();
}

void Surface::mark(const QRect& r) {
  if (store_)
    store_damage_ += r;
  else
    update(r);
}

void Surface::mark_all() {
  if (store_)
    store_damage_ = QRect(0, 0, width(), height());
  else
    update();
}

// The store needs the platform's window: it is chosen at the first
// painting, once for that window's life.
bool Surface::uses_store() {
  if (!store_tried_ && !w_.app.test_mode() && handle()) {
    store_tried_ = true;
    store_ = ShmStore::create(*this);
  }
  return bool(store_);
}

void Surface::paint_store(bool show_all) {
  const QRect whole(0, 0, width(), height());
  if (!w_.painted_once) store_damage_ = whole;
  auto paint_box = [this](QPainter& p, const QRectF& r) {
    w_.paint(p, {float(r.x()), float(r.y()), float(r.width()), float(r.height())});
  };
  if (!store_->paint(store_damage_ & whole, show_all ? QRegion(whole) : QRegion(), paint_box)) {
    // The server took no more of our memory: Qt's store paints from now on.
    store_.reset();
    store_damage_ = QRegion();
    w_.painted_once = false;
    update();
    return;
  }
  store_damage_ = QRegion();
  w_.painted_once = true;
  painted();
  w_.app.impl().stage("window.painted");
}

void Surface::painted() {
  if (busy_trim_.painted()) frames_settled_.start();
}

void Surface::exposeEvent(QExposeEvent* e) {
  if (!uses_store() || !isExposed()) return QRasterWindow::exposeEvent(e);
  paint_exposed();
}

// The server keeps none of the window's pixels: the last frame goes out
// whole again, with what changed since painted into it.
void Surface::paint_exposed() {
  mark_damage();
  paint_store(true);
  w_.app.impl().stage("window.flushed");
}

void Surface::paintEvent(QPaintEvent* e) {
  // Test mode keeps its own backing store, painted frame by frame.
  if (w_.app.test_mode()) return;
  // An expose comes without an update request: its frame is built here.
  if (w_.dirty || !w_.frame) w_.build_frame();
  QPainter p(this);
  if (!w_.painted_once) {
    w_.paint(p, {0, 0, w_.size.width, w_.size.height});
    w_.painted_once = true;
  } else {
    // The boxes marked dirty (the frames' damage), or all of it for an
    // expose: the backing store still holds the rest.
    for (const QRect& r : e->region())
      w_.paint(p, {float(r.x()), float(r.y()), float(r.width()), float(r.height())});
  }
  painted();
  w_.app.impl().stage("window.painted");
}

void Surface::resizeEvent(QResizeEvent*) {
  Size s{float(width()), float(height())};
  if (s == w_.size) return;
  w_.size = s;
  w_.painted_once = false;  // a resized backing store holds nothing
  size_changed();
  auto observers = w_.bounds_observers;
  for (auto& f : observers) f(w_.self);
  w_.refresh();
}

// A window moved keeps its size: only the observers hear of it (a place
// kept between runs is where the window was, not only how large). The move
// Qt sends when a placed window is first shown goes from where it is to the
// same spot: nothing moved, so nobody is told (a restored place is not
// written back at every start).
void Surface::moveEvent(QMoveEvent* e) {
  if (e->pos() == e->oldPos()) return;
  auto observers = w_.bounds_observers;
  for (auto& f : observers) f(w_.self);
}

void Surface::keyPressEvent(QKeyEvent* e) {
  w_.app.impl().stage("window.key");
  if (e->key() == Qt::Key_Alt || e->key() == Qt::Key_AltGr) {
    // X11 keycodes: 64 is the left Alt, 108 the right one.
    if (e->nativeScanCode() == 108 || e->key() == Qt::Key_AltGr)
      right_alt_ = true;
    else
      left_alt_ = true;
  }
  auto ev = translate_key(e->key(), int(e->modifiers()), e->text());
  if (!ev) return;
  ev->is_held = e->isAutoRepeat();
  ev->alt = left_alt_ && right_alt_ ? AltSide::Both
            : left_alt_             ? AltSide::Left
            : right_alt_            ? AltSide::Right
                                    : AltSide::None;
  w_.key_down(*ev);
}

void Surface::keyReleaseEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Alt || e->key() == Qt::Key_AltGr) {
    if (e->nativeScanCode() == 108 || e->key() == Qt::Key_AltGr)
      right_alt_ = false;
    else
      left_alt_ = false;
  }
  // Qt reports the modifiers as they were before this release.
  Modifiers m = translate_modifiers(int(e->modifiers()));
  if (e->key() == Qt::Key_Control) m.control = m.platform = false;
  if (e->key() == Qt::Key_Alt || e->key() == Qt::Key_AltGr) m.alt = false;
  if (e->key() == Qt::Key_Shift) m.shift = false;
  w_.set_modifiers(m);
}

void Surface::mousePressEvent(QMouseEvent* e) {
  auto b = button_of(e->button());
  if (!b) return;
  w_.mouse_down({*b, pos(e->position()), translate_modifiers(int(e->modifiers())), 1});
}

void Surface::mouseDoubleClickEvent(QMouseEvent* e) {
  // Qt sends a press and then this for the second click; counting is ours.
  (void)e;
}

void Surface::mouseReleaseEvent(QMouseEvent* e) {
  auto b = button_of(e->button());
  if (!b) return;
  w_.mouse_up({*b, pos(e->position()), translate_modifiers(int(e->modifiers())), 1});
}

void Surface::mouseMoveEvent(QMouseEvent* e) {
  MouseMoveEvent ev;
  ev.position = pos(e->position());
  ev.modifiers = translate_modifiers(int(e->modifiers()));
  if (e->buttons() & Qt::LeftButton)
    ev.pressed_button = MouseButton::Left;
  else if (e->buttons() & Qt::RightButton)
    ev.pressed_button = MouseButton::Right;
  else if (e->buttons() & Qt::MiddleButton)
    ev.pressed_button = MouseButton::Middle;
  w_.mouse_move(ev);
}

void Surface::wheelEvent(QWheelEvent* e) {
  ScrollWheelEvent ev;
  ev.position = pos(e->position());
  ev.modifiers = translate_modifiers(int(e->modifiers()));
  if (!e->pixelDelta().isNull()) {
    ev.precise = true;
    ev.delta = {float(e->pixelDelta().x()), float(e->pixelDelta().y())};
  } else {
    ev.delta = {float(e->angleDelta().x()) / 120.f * 3, float(e->angleDelta().y()) / 120.f * 3};
  }
  switch (e->phase()) {
    case Qt::ScrollBegin: ev.phase = ScrollPhase::Began; break;
    case Qt::ScrollUpdate: ev.phase = ScrollPhase::Changed; break;
    case Qt::ScrollEnd: ev.phase = ScrollPhase::Ended; break;
    case Qt::ScrollMomentum: ev.phase = ScrollPhase::Momentum; break;
    default: ev.phase = ScrollPhase::None; break;
  }
  w_.scroll_wheel(ev);
}

bool Surface::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::Close:
      e->ignore();
      w_.app.executor().post([&self = w_.self] { self.request_close(); });
      return true;
    case QEvent::Leave: w_.mouse_leave(); break;
    case QEvent::Paint:
      // An expose, which Qt's store would paint whole into memory of its own.
      if (uses_store()) {
        if (isExposed()) paint_exposed();
        return true;
      }
      break;
    case QEvent::PlatformSurface:
      // The store paints into the platform's window: it goes first, and a
      // window made again gets a store of its own.
      if (static_cast<QPlatformSurfaceEvent*>(e)->surfaceEventType() ==
          QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        store_.reset();
        store_tried_ = false;
        store_damage_ = QRegion();
        w_.painted_once = false;
      }
      break;
    case QEvent::UpdateRequest: {
      prompt_posted_ = false;
      if (uses_store()) {
        mark_damage();
        if (!store_damage_.isEmpty() && isExposed()) paint_store(false);
        if (store_) {
          w_.app.impl().stage("window.flushed");
          return true;
        }
      } else {
        mark_damage();
      }
      const bool handled = QRasterWindow::event(e);
      w_.app.impl().stage("window.flushed");
      return handled;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* d = static_cast<QDropEvent*>(e);
      bool files = d->mimeData() && d->mimeData()->hasUrls();
      if (files && w_.drag_files_to(pos(d->position())))
        d->acceptProposedAction();
      else
        d->ignore();
      return true;
    }
    case QEvent::DragLeave: w_.drag_files_left(); return true;
    case QEvent::Drop: {
      auto* d = static_cast<QDropEvent*>(e);
      std::vector<std::string> paths;
      if (d->mimeData())
        for (const QUrl& u : d->mimeData()->urls())
          if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdString());
      if (!paths.empty() && w_.drop_files_at(pos(d->position()), paths))
        d->acceptProposedAction();
      else
        d->ignore();
      return true;
    }
    case QEvent::InputMethod: {
      auto* im = static_cast<QInputMethodEvent*>(e);
      int cursor = 0;
      for (const auto& a : im->attributes())
        if (a.type == QInputMethodEvent::Cursor) cursor = a.start;
      std::optional<InputHandler::Range> replace;
      if (im->replacementLength() != 0) {
        if (auto h = w_.input_handler()) {
          // The replacement counts from the caret, which a backward
          // selection puts at its lower end.
          int from = h->selected_text_range().value_or(InputHandler::Selection{}).caret() +
                     im->replacementStart();
          replace = InputHandler::Range{from, from + im->replacementLength()};
        }
      }
      w_.ime_commit(im->commitString().toStdString(), im->preeditString().toStdString(), cursor,
                    replace);
      e->accept();
      return true;
    }
    case QEvent::InputMethodQuery: {
      auto* q = static_cast<QInputMethodQueryEvent*>(e);
      auto h = w_.input_handler();
      auto qs = q->queries();
      if (qs & Qt::ImEnabled) q->setValue(Qt::ImEnabled, bool(h));
      if (h) {
        auto st = w_.ime_state();
        const InputHandler::Selection& sel = st.selection;
        if (qs & Qt::ImCursorRectangle)
          q->setValue(Qt::ImCursorRectangle,
                      QRectF(st.caret.x, st.caret.y, st.caret.width, st.caret.height));
        if (qs & Qt::ImAnchorRectangle)
          q->setValue(Qt::ImAnchorRectangle,
                      QRectF(st.caret.x, st.caret.y, st.caret.width, st.caret.height));
        if (qs & Qt::ImInputItemClipRectangle)
          q->setValue(Qt::ImInputItemClipRectangle,
                      QRectF(st.item.x, st.item.y, st.item.width, st.item.height));
        // Positions count from the start of the surrounding text, which is
        // where the input cut it (never inside a character).
        if (qs & (Qt::ImSurroundingText | Qt::ImCursorPosition | Qt::ImAnchorPosition)) {
          auto around = surrounding_text(*h, sel.caret());
          const int length = around.range.end - around.range.start;
          auto local = [&](int at) { return std::clamp(at - around.range.start, 0, length); };
          if (qs & Qt::ImSurroundingText)
            q->setValue(Qt::ImSurroundingText, QString::fromStdString(around.text));
          if (qs & Qt::ImCursorPosition) q->setValue(Qt::ImCursorPosition, local(sel.caret()));
          if (qs & Qt::ImAnchorPosition) q->setValue(Qt::ImAnchorPosition, local(sel.anchor()));
        }
        if (qs & Qt::ImCurrentSelection)
          q->setValue(Qt::ImCurrentSelection,
                      QString::fromStdString(h->text_for_range(sel.range).text));
        if (qs & Qt::ImHints) q->setValue(Qt::ImHints, int(Qt::ImhMultiLine));
      }
      e->accept();
      return true;
    }
    default: break;
  }
  return QRasterWindow::event(e);
}

void Window::Impl::apply_cursor() {
  Cursor c = Cursor::Arrow;
  // A region counts while the pointer is over the canvas that registered
  // it or the element holding that canvas (an overlay beneath its text).
  auto region_at = [&](std::uint64_t key) -> std::optional<Cursor> {
    if (!frame) return std::nullopt;
    for (const auto& r : frame->cursor_regions) {
      if (!r.bounds.contains(mouse)) continue;
      if (r.owner == key) return r.cursor;
      auto n = node_by_key(r.owner);
      auto parent = n >= 0 ? frame->nodes[std::size_t(n)].parent : -1;
      if (parent >= 0 && frame->nodes[std::size_t(parent)].key == key) return r.cursor;
    }
    return std::nullopt;
  };
  for (auto key : hover_chain) {
    if (auto region = region_at(key)) {
      c = *region;
      break;
    }
    auto n = node_by_key(key);
    if (n >= 0 && frame->nodes[std::size_t(n)].data->style.cursor) {
      c = *frame->nodes[std::size_t(n)].data->style.cursor;
      break;
    }
  }
  Qt::CursorShape shape = Qt::ArrowCursor;
  switch (c) {
    case Cursor::Arrow: shape = Qt::ArrowCursor; break;
    case Cursor::IBeam: shape = Qt::IBeamCursor; break;
    case Cursor::PointingHand: shape = Qt::PointingHandCursor; break;
    case Cursor::ResizeLeftRight: shape = Qt::SizeHorCursor; break;
    case Cursor::ResizeUpDown: shape = Qt::SizeVerCursor; break;
  }
  if (surface && surface->cursor().shape() != shape) surface->setCursor(shape);
}

}  // namespace tarv::ui

namespace tarv::ui {

Window::Impl::ImeState Window::Impl::ime_state() const {
  ImeState st;
  auto h = input_handler();
  if (!h) return st;
  st.enabled = true;
  st.focus = focused;
  st.selection = h->selected_text_range().value_or(InputHandler::Selection{});
  st.marked = h->marked_text_range();
  st.item = frame ? frame->input.bounds : Bounds{};
  // The caret (where typing goes; the lower end of a backward selection),
  // in window coordinates, never empty so candidate windows have a place.
  InputHandler::Range caret{st.selection.caret(), st.selection.caret()};
  st.caret = h->bounds_for_range(caret).value_or(st.item);
  if (st.caret.width <= 0) st.caret.width = 1;
  if (st.caret.height <= 0) st.caret.height = st.item.height > 0 ? st.item.height : 16;
  return st;
}

void Window::Impl::update_input_method() {
  ImeState now = ime_state();
  if (now == ime_told) return;
  Qt::InputMethodQueries q;
  if (now.enabled != ime_told.enabled || now.focus != ime_told.focus) {
    // A composition does not follow the focus to another input.
    if (ime_told.enabled && composing) QGuiApplication::inputMethod()->reset();
    q |= Qt::ImQueryAll;
  }
  if (!(now.selection == ime_told.selection) || now.marked != ime_told.marked)
    q |= Qt::ImQueryInput;
  if (!(now.caret == ime_told.caret) || !(now.item == ime_told.item))
    q |= Qt::ImCursorRectangle | Qt::ImAnchorRectangle | Qt::ImInputItemClipRectangle;
  ime_told = now;
  // Qt asks the focus window's focus object: only this window's, when focused.
  if (surface && QGuiApplication::focusWindow() == surface.get())
    QGuiApplication::inputMethod()->update(q);
}

}  // namespace tarv::ui
