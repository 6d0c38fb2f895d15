// The application: the Qt loop's pump, windows, displays, globals,
// appearance, actions, clipboard and dialogs.

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include <fontconfig/fontconfig.h>

#include "accessibility.hpp"
#include "app_impl.hpp"
#include "compositing.hpp"
#include "key_arrival.hpp"
#include "surface.hpp"
#include "system_appearance.hpp"
#include "tarv/ui/element.hpp"
#include "tarv/ui/prompt_frame.hpp"
#include "window_impl.hpp"

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace tarv::ui {
namespace {

// A call posted to Qt's event queue from another thread reaches the main
// thread under Qt's own lock, which the thread checker cannot see (the
// system's Qt is not built with it): left in its view, the call Qt keeps
// (written here, read there) reads as a race at every wake-up. While one
// of these lives, this thread's writes are left out of that view.
class QueuedForMainThread {
 public:
  QueuedForMainThread() {
#if defined(__SANITIZE_THREAD__)
    __tsan_ignore_thread_begin();
#endif
  }
  ~QueuedForMainThread() {
#if defined(__SANITIZE_THREAD__)
    __tsan_ignore_thread_end();
#endif
  }
  QueuedForMainThread(const QueuedForMainThread&) = delete;
  QueuedForMainThread& operator=(const QueuedForMainThread&) = delete;
};

}  // namespace

App::Impl::Impl(App& app, AppOptions opts)
    : self(app), options(std::move(opts)), clock(options.test_mode), executor(clock) {
  registry->app = &app;
  registry->executor = &executor;
  registry->on_notify = [this](EntityId id) {
    for (auto& w : windows) {
      w->impl().view_notified(id);
      w->impl().refresh();
    }
  };
  text = std::make_unique<TextSystem>();
  install_accessibility();
  if (options.test_mode) {
    auto d = std::make_unique<ScriptedDialogs>();
    scripted = d.get();
    dialogs = std::move(d);
    if (options.displays.empty())
      options.displays.push_back({1, "Virtual-1", {0, 0, 1920, 1080}, 1, true});
    return;
  }
  dialogs = make_qt_dialogs(*this);
  if (auto a = read_system_appearance()) appearance = *a;
  // Higher contrast stands in for the request to reduce transparency.
  translucency = compositing_available() && !read_high_contrast().value_or(false);
  // The desktop's preference is followed live; observers hear of changes.
  appearance_watcher = std::make_unique<AppearanceWatcher>(
      QDBusConnection::sessionBus(), [this](Appearance a) { self.set_appearance(a); });
  pump = std::make_shared<PumpBox>();
  pump_object = std::make_unique<QObject>();
  pump->target = pump_object.get();
  timer = std::make_unique<QTimer>();
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer.get(), &QTimer::timeout, pump_object.get(), [this] { drain(); });
  executor.set_waker([box = pump, this] {
    std::lock_guard lock(box->mu);
    if (!box->target || box->scheduled.exchange(true)) return;
    QueuedForMainThread handover;
    QMetaObject::invokeMethod(
        box->target,
        [this, box] {
          box->scheduled = false;
          drain();
        },
        Qt::QueuedConnection);
  });
}

App::Impl::~Impl() {
  if (pump) {
    executor.set_waker(nullptr);
    std::lock_guard lock(pump->mu);
    pump->target = nullptr;
  }
}

void App::Impl::drain() {
  // Tasks that yielded in the last turn go on now, and jobs posted without
  // end (streams of output from their threads) take at most a frame's share
  // of the turn: else they would keep the loop from its input and frames
  // for as long as output floods in.
  executor.begin_turn();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(8);
  executor.run_ready_until(until);
  executor.run_due_timers();
  executor.run_ready_until(until);
  rearm_timer();
  // A frame the user waits on (a key's echo, applied by the jobs just run)
  // is painted in this turn, not after another trip through the queue.
  if (options.test_mode) return;
  for (auto& w : windows)
    if (w->impl().surface) w->impl().surface->paint_if_asked();
}

void App::Impl::rearm_timer() {
  if (!timer) return;
  double next = executor.next_deadline();
  if (!std::isfinite(next)) {
    timer->stop();
    return;
  }
  timer->start(int(std::max(0.0, std::ceil(next - clock.now_ms()))));
}

void App::Impl::request_frame(Window& w) {
  if (options.test_mode)
    w.impl().frame_asked = true;
  else
    w.impl().surface->request_frame();
}

void paint_promptly(App& app) {
  auto& impl = app.impl();
  if (impl.options.test_mode) return;
  for (auto& w : impl.windows) w->impl().surface->paint_promptly();
}

void App::Impl::remove_window(Window* w) {
  executor.post([this, w] {
    for (auto it = windows.begin(); it != windows.end(); ++it)
      if (it->get() == w) {
        auto keep = std::move(*it);
        windows.erase(it);
        break;
      }
    if (windows.empty() && !options.test_mode) QCoreApplication::quit();
  });
}

std::shared_ptr<ImageEntry> App::Impl::image(const std::string& key, const ImageSource* source) {
  auto& slot = images[key];
  if (slot) {
    slot->last_used = image_tick;
    return slot;
  }
  slot = std::make_shared<ImageEntry>();
  slot->last_used = image_tick;
  ImageSource src = source ? *source : ImageSource{key, nullptr, 0, 0};
  auto box = executor.mailbox();
  executor.submit_background([src, key, entry = slot, box, this]() mutable {
    QByteArray data;
    QBuffer buffer;
    QImageReader reader;
    if (src.bytes) {
      data = QByteArray(src.bytes->data(), qsizetype(src.bytes->size()));
      buffer.setData(data);
      buffer.open(QIODevice::ReadOnly);
      reader.setDevice(&buffer);
    } else {
      reader.setFileName(QString::fromStdString(src.path));
    }
    reader.setAutoTransform(true);
    // Decoded no larger than the box it shows in: a photo shown as a
    // thumbnail costs a thumbnail's memory.
    QSize natural = reader.size();
    // Vector pictures are drawn at the box's size, larger too.
    bool vector = reader.format().startsWith("svg");
    if (src.width > 0 && src.height > 0 && natural.isValid() &&
        (vector || natural.width() > src.width || natural.height() > src.height)) {
      if (reader.transformation() & QImageIOHandler::TransformationRotate90) natural.transpose();
      QSize fit = natural.scaled(src.width, src.height, Qt::KeepAspectRatio);
      if (reader.transformation() & QImageIOHandler::TransformationRotate90) fit.transpose();
      reader.setScaledSize(fit.expandedTo({1, 1}));
    }
    // The allocation the decoding would make, judged before it is made; a
    // picture whose size the header does not tell is bounded by Qt's own
    // reader limit.
    const QSize target = reader.scaledSize().isValid() ? reader.scaledSize() : natural;
    QImage decoded;
    if (!target.isValid() || std::uint64_t(target.width()) * std::uint64_t(target.height()) * 4 <=
                                 max_decoded_image_bytes)
      decoded = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The mailbox runs this on the UI thread, and only while the app lives.
    // The entry moves there: a copy left in this closure, which its thread
    // may drop only later, would count as a holder of the picture and keep
    // the cache over its bound.
    mailbox_post(box, [entry = std::move(entry), decoded = std::move(decoded), key, this] {
      entry->image = decoded;
      entry->state = decoded.isNull() ? ImageEntry::State::Failed : ImageEntry::State::Ready;
      ++entry->generation;
      evict_images();
      // Only windows that show the image paint again, and their views stay.
      for (auto& w : windows) w->impl().image_landed(key);
    });
  });
  return slot;
}

void App::Impl::evict_images() {
  std::size_t bytes = 0, count = 0;
  for (const auto& [k, e] : images) {
    bytes += std::size_t(e->image.sizeInBytes());
    ++count;
  }
  images_over_bound = false;
  if (bytes <= image_limit_bytes && count <= image_limit_count) return;
  std::vector<std::pair<std::uint64_t, std::string>> order;
  for (const auto& [k, e] : images)
    // Held elsewhere: a frame shows it, or it is still loading.
    if (e.use_count() == 1 && e->state != ImageEntry::State::Loading)
      order.emplace_back(e->last_used, k);
  std::sort(order.begin(), order.end());
  for (const auto& [used, k] : order) {
    if (bytes <= image_limit_bytes && count <= image_limit_count) break;
    auto it = images.find(k);
    bytes -= std::size_t(it->second->image.sizeInBytes());
    --count;
    images.erase(it);
  }
  images_over_bound = bytes > image_limit_bytes || count > image_limit_count;
}

// ---- App ----

App::App(AppOptions options) : impl_(std::make_unique<Impl>(*this, std::move(options))) {}

App::~App() {
  // Windows hold frames whose listeners may hold entities: drop them first.
  impl_->windows.clear();
  impl_->globals.clear();
}

int App::run(int argc, char** argv, std::function<void(App&)> on_start) {
  // Reading the system's font configuration (its files and caches) takes
  // several milliseconds; on a thread of its own it is done while Qt
  // connects to the display, before the text system first asks for a font.
  // fontconfig makes its configuration once, whichever thread asks first.
  try {
    std::thread([] { FcInit(); }).detach();
  } catch (const std::system_error&) {
    // Qt reads it itself when it first needs it.
  }
  QApplication qapp(argc, argv);
  qapp.setQuitOnLastWindowClosed(false);
  install_qt_translations();
  int code = 0;
  {
    App app;
    app.executor().post([&] { on_start(app); });
    code = QApplication::exec();
  }
  return code;
}

void App::set_stage_probe(std::function<void(std::string_view)> probe) {
  impl_->stage_probe = std::move(probe);
  impl_->key_arrival.reset();
  if (impl_->stage_probe && !impl_->options.test_mode)
    impl_->key_arrival = KeyArrival::install(impl_->stage_probe);
}

void App::quit() {
  impl_->quit_requested = true;
  if (!impl_->options.test_mode) QCoreApplication::quit();
}

void App::on_quit_request(std::function<bool()> handler) {
  impl_->quit_handler = std::move(handler);
}

bool App::request_quit() {
  if (impl_->quit_handler && !impl_->quit_handler()) return false;
  quit();
  return true;
}

bool App::test_mode() const { return impl_->options.test_mode; }
Executor& App::executor() { return impl_->executor; }
Clock& App::clock() { return impl_->clock; }
TextSystem& App::text_system() { return *impl_->text; }
std::shared_ptr<detail::Registry> App::registry() { return impl_->registry; }

void App::set_global_any(std::type_index t, std::shared_ptr<void> v) {
  impl_->globals[t] = std::move(v);
  notify_global(t);
}
void* App::global_any(std::type_index t) {
  auto it = impl_->globals.find(t);
  return it == impl_->globals.end() ? nullptr : it->second.get();
}
void App::notify_global(std::type_index t) { detail::registry_notify_global(*impl_->registry, t); }
Subscription App::observe_global_any(std::type_index t, std::function<void()> fn) {
  return Subscription(impl_->registry,
                      detail::registry_observe_global(*impl_->registry, t, std::move(fn)));
}

Window& App::open_window(const WindowOptions& options, std::function<Element(Window&)> root) {
  auto w = std::make_unique<Window>(*this, options, std::move(root));
  Window& ref = *w;
  impl_->windows.push_back(std::move(w));
  ref.impl().refresh();
  return ref;
}

std::vector<Window*> App::windows() const {
  std::vector<Window*> out;
  for (auto& w : impl_->windows)
    if (!w->impl().removed) out.push_back(w.get());
  return out;
}

void App::refresh_all_windows() {
  for (auto& w : impl_->windows) {
    w->impl().invalidate_views();
    w->impl().refresh();
  }
}

void App::set_asset_source(AssetSource source) { impl_->asset_source = std::move(source); }

void App::defer(std::function<void()> fn) {
  detail::registry_defer(*impl_->registry, std::move(fn));
}

std::vector<Display> App::displays() const {
  if (impl_->options.test_mode) return impl_->options.displays;
  std::vector<Display> out;
  QScreen* primary = QGuiApplication::primaryScreen();
  for (QScreen* s : QGuiApplication::screens()) {
    Display d;
    d.name = s->name().toStdString();
    // Stable across runs for the same output: a hash of its name.
    std::uint32_t h = 2166136261u;
    for (unsigned char c : d.name) h = (h ^ c) * 16777619u;
    d.id = h;
    QRect g = s->geometry();
    d.bounds = {float(g.x()), float(g.y()), float(g.width()), float(g.height())};
    d.scale = float(s->devicePixelRatio());
    d.primary = s == primary;
    out.push_back(std::move(d));
  }
  return out;
}

std::optional<Display> App::primary_display() const {
  for (auto& d : displays())
    if (d.primary) return d;
  auto all = displays();
  if (all.empty()) return std::nullopt;
  return all.front();
}

Bounds App::work_area(const Display& d) const {
  if (impl_->options.test_mode) return d.bounds;
  for (QScreen* s : QGuiApplication::screens())
    if (s->name().toStdString() == d.name) {
      QRect a = s->availableGeometry();
      if (a.isEmpty()) break;
      return {float(a.x()), float(a.y()), float(a.width()), float(a.height())};
    }
  return d.bounds;
}

Bounds App::centered_on(const Display& d, Size size) const {
  Size s{std::min(size.width, d.bounds.width), std::min(size.height, d.bounds.height)};
  return {std::round(d.bounds.x + (d.bounds.width - s.width) / 2),
          std::round(d.bounds.y + (d.bounds.height - s.height) / 2), s.width, s.height};
}

Appearance App::appearance() const { return impl_->appearance; }
bool App::translucency_available() const { return impl_->translucency; }
void App::set_appearance(Appearance a) {
  if (a == impl_->appearance) return;
  impl_->appearance = a;
  notify_global(typeid(Appearance));
}
Subscription App::observe_appearance(std::function<void(Appearance)> fn) {
  return observe_global_any(typeid(Appearance),
                            [this, fn = std::move(fn)] { fn(impl_->appearance); });
}

FocusHandle App::focus_handle() { return FocusHandle(impl_->next_focus_id++); }

Keymap& App::keymap() { return impl_->keymap; }

void App::on_action(std::string action, std::function<void(Window*)> handler) {
  impl_->actions[std::move(action)] = std::move(handler);
}

bool App::dispatch_global_action(const std::string& action, Window* w) {
  auto it = impl_->actions.find(action);
  if (it == impl_->actions.end()) return false;
  auto fn = it->second;
  fn(w);
  return true;
}

void App::set_key_interceptor(std::function<bool(const KeyDownEvent&, Window&)> f) {
  impl_->interceptor = std::move(f);
}
const std::function<bool(const KeyDownEvent&, Window&)>& App::key_interceptor() const {
  return impl_->interceptor;
}

void App::set_menus(std::vector<Menu> menus) {
  impl_->menus = std::move(menus);
  refresh_all_windows();
}
const std::vector<Menu>& App::menus() const { return impl_->menus; }

void App::write_to_clipboard(const std::string& text) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

std::optional<std::string> App::read_from_clipboard() const {
  const QMimeData* m = QGuiApplication::clipboard()->mimeData();
  if (!m || !m->hasText()) return std::nullopt;
  return m->text().toStdString();
}

void App::write_to_selection(const std::string& text) {
  QClipboard* c = QGuiApplication::clipboard();
  if (c->supportsSelection()) c->setText(QString::fromStdString(text), QClipboard::Selection);
}

std::optional<std::string> App::read_from_selection() const {
  QClipboard* c = QGuiApplication::clipboard();
  if (!c->supportsSelection()) return std::nullopt;
  const QMimeData* m = c->mimeData(QClipboard::Selection);
  if (!m || !m->hasText()) return std::nullopt;
  return m->text().toStdString();
}

void App::set_image_cache_limits(std::size_t bytes, std::size_t count) {
  impl_->image_limit_bytes = bytes;
  impl_->image_limit_count = count;
  impl_->evict_images();
}

std::size_t App::cached_image_count() const { return impl_->images.size(); }

std::optional<ClipboardImage> App::read_clipboard_image() const {
  const QMimeData* m = QGuiApplication::clipboard()->mimeData();
  if (!m || !m->hasImage()) return std::nullopt;
  QImage img = qvariant_cast<QImage>(m->imageData());
  if (img.isNull()) return std::nullopt;
  ClipboardImage out;
  out.format = "image/png";
  for (const QString& f : m->formats())
    if (f.startsWith("image/")) {
      out.format = f.toStdString();
      break;
    }
  img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  out.width = img.width();
  out.height = img.height();
  out.pixels.resize(std::size_t(img.width()) * std::size_t(img.height()));
  for (int y = 0; y < img.height(); ++y)
    std::memcpy(out.pixels.data() + std::size_t(y) * std::size_t(img.width()), img.constScanLine(y),
                std::size_t(img.width()) * 4);
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  out.png.assign(png.constData(), std::size_t(png.size()));
  return out;
}

void App::write_image_to_clipboard(const std::string& encoded) {
  QImage img = QImage::fromData(QByteArray(encoded.data(), qsizetype(encoded.size())));
  QGuiApplication::clipboard()->setImage(img);
}

std::vector<std::string> App::read_clipboard_files() const {
  std::vector<std::string> out;
  const QMimeData* m = QGuiApplication::clipboard()->mimeData();
  if (!m || !m->hasUrls()) return out;
  for (const QUrl& u : m->urls())
    if (u.isLocalFile()) out.push_back(u.toLocalFile().toStdString());
  return out;
}

Dialogs& App::dialogs() { return *impl_->dialogs; }
ScriptedDialogs* App::scripted_dialogs() { return impl_->scripted; }

void App::run_until_idle() {
  for (int round = 0; round < 1000; ++round) {
    QCoreApplication::processEvents();
    bool ran = impl_->executor.begin_turn();
    ran = impl_->executor.run_ready() || ran;
    if (impl_->clock.manual() == false) impl_->executor.run_due_timers();
    bool drew = false;
    for (auto& w : std::vector<Window*>(windows()))
      // Only a window that asked paints, as on a display: a view changed
      // without asking keeps showing its last frame.
      if (std::exchange(w->impl().frame_asked, false)) {
        w->draw_if_needed();
        drew = true;
      }
    ran = impl_->executor.run_ready() || ran;
    if (!ran && !drew && !impl_->executor.next_turn_waiting()) return;
  }
}

void App::advance(Millis ms) {
  double target = impl_->clock.now_ms() + double(ms.count());
  run_until_idle();
  for (;;) {
    double next = impl_->executor.next_deadline();
    if (next > target) break;
    impl_->clock.set_now(next);
    impl_->executor.run_due_timers();
    run_until_idle();
  }
  impl_->clock.set_now(target);
  run_until_idle();
}

bool App::run_until(const std::function<bool()>& pred, Millis timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    run_until_idle();
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    impl_->executor.wait_for_post(Millis(10));
  }
}

// ---- Handles ----

void FocusHandle::focus(Window& w) const { w.focus(*this); }
bool FocusHandle::is_focused(const Window& w) const {
  // The window's focused id, not its frame's element: a view rendering now
  // is not in a frame yet.
  auto& im = const_cast<Window&>(w).impl();
  im.note_reads_focus();
  return id_ != 0 && im.focused == id_;
}
bool FocusHandle::contains_focused(const Window& w) const { return w.focus_contains(*this); }

ScrollHandle::ScrollHandle() : state_(std::make_shared<State>()) {}
Point ScrollHandle::offset() const { return state_->offset; }
void ScrollHandle::set_offset(Point p) const { state_->offset = p; }
Size ScrollHandle::max_offset() const { return state_->max; }
Bounds ScrollHandle::bounds() const { return state_->bounds; }
std::optional<Bounds> ScrollHandle::bounds_for_item(std::size_t i) const {
  if (i >= state_->children.size()) return std::nullopt;
  return state_->children[i];
}
void ScrollHandle::scroll_to_top() const { state_->offset = {state_->offset.x, 0}; }
void ScrollHandle::scroll_to_bottom() const { state_->pending_bottom = true; }
void ScrollHandle::scroll_to_item(std::size_t i) const { state_->pending_item = i; }

}  // namespace tarv::ui
