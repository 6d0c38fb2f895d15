/*
 * Drives a real App from a test without a display. TestApp first calls ensure_qt(), which must set
 * its environment variables before the QGuiApplication is made; the windows it opens then build Qt
 * events and send them straight to their Surface, so they run through the handlers that a user's
 * input reaches. The loop is run until idle before an event goes out, so that it meets a finished
 * layout, and again afterwards, so that the caller reads the result. The picture functions near
 * the end compare a window's pixels with its kept backing or with a stored PNG.
 */
#include "tarv/ui/testing.hpp"

#include <unistd.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QRect>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include "app_impl.hpp"
#include "surface.hpp"
#include "window_impl.hpp"

namespace tarv::ui::testing {

namespace {

// Takes the place of the system's fontconfig setup, so that only the fonts of these two folders
// and a fixed rendering (no hinting, no subpixel colour) shape the test pictures. Embedded bitmaps
// are turned off for all fonts and back on for Noto Color Emoji, whose glyphs are bitmaps; that
// match has to stay last, since a later assign wins.
constexpr const char* kFontsConf = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <dir>/usr/share/fonts/opentype/noto</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <alias binding="strong"><family>Sans Serif</family>
    <prefer><family>DejaVu Sans</family><family>Noto Sans CJK SC</family></prefer></alias>
  <alias binding="strong"><family>sans-serif</family>
    <prefer><family>DejaVu Sans</family><family>Noto Sans CJK SC</family></prefer></alias>
  <alias binding="strong"><family>monospace</family>
    <prefer><family>DejaVu Sans Mono</family><family>Noto Sans Mono CJK SC</family></prefer></alias>
  <match target="pattern"><test name="lang" compare="contains"><string>zh</string></test>
    <edit name="family" mode="prepend"><string>Noto Sans CJK SC</string></edit></match>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>false</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintnone</const></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
    <edit name="embeddedbitmap" mode="assign"><bool>false</bool></edit>
  </match>
  <match target="font"><test name="family"><string>Noto Color Emoji</string></test>
    <edit name="embeddedbitmap" mode="assign"><bool>true</bool></edit></match>
</fontconfig>
)";

// Gives the path of a file meant to hold kFontsConf, written only when the one there differs. The
// user id in the name keeps two users of one machine apart.
std::string write_fonts_conf() {
  auto path = std::filesystem::temp_directory_path() /
              ("tarv-ui-fonts-" + std::to_string(::getuid()) + ".conf");
  std::error_code ec;
  {
    std::ifstream in(path);
    // A file that is not there reads as an empty string, which differs from the configuration, so
    // it gets written below.
    std::string have((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (have == kFontsConf) return path.string();
  }
  // Each process writes a file of its own, such as tarv-ui-fonts-1000.conf.4242.tmp, and renames
  // it over the real name. Test programs running side by side then see the old file or the whole
  // new one, not half of it.
  auto tmp = path;
  tmp += "." + std::to_string(::getpid()) + ".tmp";
  {
    std::ofstream out(tmp);
    out << kFontsConf;
  }
  // The stream has closed at the end of its block, so its bytes are written out before the rename.
  std::filesystem::rename(tmp, path, ec);
  return path.string();
}

// Turns a lower-case key name into Qt's key code, or 0 for one it does not know. The table is
// tried first, so the rules below it only see what has no entry there.
int qt_key_for(const std::string& key) {
  static const std::pair<const char*, int> named[] = {
      {"left", Qt::Key_Left},     {"right", Qt::Key_Right},         {"up", Qt::Key_Up},
      {"down", Qt::Key_Down},     {"home", Qt::Key_Home},           {"end", Qt::Key_End},
      {"pageup", Qt::Key_PageUp}, {"pagedown", Qt::Key_PageDown},   {"insert", Qt::Key_Insert},
      {"delete", Qt::Key_Delete}, {"backspace", Qt::Key_Backspace}, {"tab", Qt::Key_Tab},
      {"enter", Qt::Key_Return},  {"escape", Qt::Key_Escape},       {"space", Qt::Key_Space},
      {"shift", Qt::Key_Shift},   {"control", Qt::Key_Control},     {"alt", Qt::Key_Alt},
  };
  for (auto& [n, k] : named)
    if (key == n) return k;
  // Qt numbers the function keys in a row: "f5" gives Qt::Key_F1 + 5 - 1, which is Qt::Key_F5. The
  // length test leaves a plain "f" to the letters.
  if (key.size() >= 2 && key[0] == 'f') return Qt::Key_F1 + std::atoi(key.c_str() + 1) - 1;
  if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') return Qt::Key_A + (key[0] - 'a');
  // Qt's codes for printable ASCII signs are the characters' own codes, so '/' needs no table.
  if (key.size() == 1) return key[0];
  return 0;
}

}  // namespace

// Makes the one QGuiApplication on the first call; the static keeps later calls from making a
// second, which Qt does not allow.
void ensure_qt() {
  static QGuiApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QT_SCALE_FACTOR", "1", 1);
    ::setenv("QT_FONT_DPI", "96", 1);
    static std::string conf = write_fonts_conf();
    ::setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    // Qt keeps referring to argc and argv for as long as the application lives, hence statics and
    // not locals.
    static int argc = 1;
    static char name[] = "tarv-ui-test";
    static char* argv[] = {name, nullptr};
    auto* made = new QGuiApplication(argc, argv);  // lives for the process
    // Colour emoji, alone of their folder: the other faces there would
    // change what the pictures of plain text show.
    const char* emoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
    // Fonts can be added only once the application object exists, so this comes after it.
    if (std::filesystem::exists(emoji)) QFontDatabase::addApplicationFont(emoji);
    return made;
  }();
  (void)app;
}

TestApp::TestApp(std::vector<Display> displays) {
  ensure_qt();
  AppOptions o;
  o.test_mode = true;
  o.displays = std::move(displays);
  app_ = std::make_unique<App>(std::move(o));
}

// The bounds in options are replaced: the window sits at 0, 0 with the size given. The loop has
// run until idle before the window is handed over, so a test can look for elements at once.
TestWindow TestApp::open(Size size, std::function<Element(Window&)> root, WindowOptions options) {
  options.bounds = Bounds{0, 0, size.width, size.height};
  Window& w = app_->open_window(options, std::move(root));
  app_->run_until_idle();
  return TestWindow(*app_, w);
}

void TestWindow::settle() { app_.run_until_idle(); }

// Waits until no image entry is in the Loading state. An entry in another state counts as done, so
// a true result does not promise that each picture can be shown.
bool TestApp::wait_for_images(Millis timeout) {
  auto loading = [this] {
    for (const auto& [k, e] : app_->impl().images)
      if (e->state == ImageEntry::State::Loading) return true;
    return false;
  };
  bool ok = app_->run_until([&] { return !loading(); }, timeout);
  app_->run_until_idle();
  return ok;
}

std::optional<ElementInfo> TestWindow::find(const ElementId& id) {
  settle();
  return w_.find(id);
}

// An unknown id gives a default ElementInfo; use find() where a missing element and an empty one
// must be told apart.
ElementInfo TestWindow::get(const ElementId& id) { return find(id).value_or(ElementInfo{}); }

// Sends a press and a release for one keystroke; a string that does not parse sends nothing.
void TestWindow::press(const std::string& keystroke) {
  settle();
  auto ks = parse_keystroke(keystroke);
  if (!ks) return;
  Chord c = chord_for(*ks);
  Qt::KeyboardModifiers mods;
  if (c.ctrl) mods |= Qt::ControlModifier;
  if (c.alt) mods |= Qt::AltModifier;
  if (c.shift) mods |= Qt::ShiftModifier;
  if (c.super) mods |= Qt::MetaModifier;
  QString text;
  // Text goes along only when control, alt and super are up: "a" with shift carries "A", with
  // control it carries none. Shift changes letters only; other signs are sent as they stand.
  if (!c.ctrl && !c.alt && !c.super) {
    if (c.key.size() == 1) {
      char ch = c.key[0];
      if (c.shift && ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
      text = QString(QChar(ch));
    } else if (c.key == "space") {
      text = " ";
    }
  }
  QKeyEvent down(QEvent::KeyPress, qt_key_for(c.key), mods, text);
  QCoreApplication::sendEvent(w_.impl().surface.get(), &down);
  QKeyEvent up(QEvent::KeyRelease, qt_key_for(c.key), mods, text);
  QCoreApplication::sendEvent(w_.impl().surface.get(), &up);
  settle();
}

// Sends the Qt code, modifiers and text as given, for keys that press() has no name for.
void TestWindow::press_key(int qt_key, int qt_modifiers, const std::string& text) {
  settle();
  const auto mods = Qt::KeyboardModifiers(qt_modifiers);
  const QString typed = QString::fromStdString(text);
  QKeyEvent down(QEvent::KeyPress, qt_key, mods, typed);
  QCoreApplication::sendEvent(w_.impl().surface.get(), &down);
  QKeyEvent up(QEvent::KeyRelease, qt_key, mods, typed);
  QCoreApplication::sendEvent(w_.impl().surface.get(), &up);
  settle();
}

// Sends half a keystroke, so the modifier stays down until a second call with down false. A name
// other than "shift" or "control" gets the Alt bit on release.
void TestWindow::hold(const std::string& modifier, bool down) {
  settle();
  int key = qt_key_for(modifier);
  Qt::KeyboardModifiers mods = modifier == "shift"     ? Qt::ShiftModifier
                               : modifier == "control" ? Qt::ControlModifier
                                                       : Qt::AltModifier;
  // Qt reports a modifier's own bit on release, not on press.
  QKeyEvent ev(down ? QEvent::KeyPress : QEvent::KeyRelease, key, down ? Qt::NoModifier : mods);
  QCoreApplication::sendEvent(w_.impl().surface.get(), &ev);
  settle();
}

// Types printable ASCII as key presses and hands the rest to commit(), as an input method would.
// For "aé b" that is a press of a, the two bytes of é committed together, the space through
// press(), then a press of b.
void TestWindow::type(const std::string& text) {
  std::string pending;
  auto flush = [&] {
    if (!pending.empty()) commit(pending);
    pending.clear();
  };
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f) {
      // What was collected has to go out first, or it would land after this character.
      flush();
      if (c == ' ') {
        press("space");
        continue;
      }
      bool upper = c >= 'A' && c <= 'Z';
      std::string key(1, upper ? char(c - 'A' + 'a') : char(c));
      settle();
      // A capital is sent as its letter's key with shift and the capital as text; other signs use
      // their own code and no modifier. No release follows.
      QKeyEvent down(QEvent::KeyPress, upper || (c >= 'a' && c <= 'z') ? qt_key_for(key) : int(c),
                     upper ? Qt::ShiftModifier : Qt::NoModifier, QString(QChar(c)));
      QCoreApplication::sendEvent(w_.impl().surface.get(), &down);
      settle();
    } else {
      // Control characters such as a newline collect here too. The bytes of a multi-byte UTF-8
      // sequence all lie above ASCII, so none of them triggers a flush and the sequence stays
      // whole.
      pending.push_back(char(c));
    }
  }
  flush();
}

// Sends the unfinished text of an input method without committing it. The cursor counts UTF-16
// units, and a negative one stands at the end of the text.
void TestWindow::compose(const std::string& preedit, int cursor) {
  settle();
  QString pre = QString::fromStdString(preedit);
  QList<QInputMethodEvent::Attribute> attrs;
  // The length of 1 makes the cursor visible; by Qt's convention 0 would hide it.
  attrs.append({QInputMethodEvent::Cursor, cursor < 0 ? int(pre.size()) : cursor, 1, QVariant()});
  QInputMethodEvent ev(pre, attrs);
  QCoreApplication::sendEvent(w_.impl().surface.get(), &ev);
  settle();
}

void TestWindow::commit(const std::string& text) {
  settle();
  QInputMethodEvent ev;
  ev.setCommitString(QString::fromStdString(text));
  QCoreApplication::sendEvent(w_.impl().surface.get(), &ev);
  settle();
}

namespace {
Qt::MouseButton qt_button(MouseButton b) {
  switch (b) {
    case MouseButton::Left: return Qt::LeftButton;
    case MouseButton::Middle: return Qt::MiddleButton;
    case MouseButton::Right: return Qt::RightButton;
  }
  return Qt::LeftButton;
}
Qt::KeyboardModifiers qt_mods(Modifiers m) {
  Qt::KeyboardModifiers out;
  // Control and platform both become Qt's Control bit, so a test written with either sends the
  // same event.
  if (m.control || m.platform) out |= Qt::ControlModifier;
  if (m.alt) out |= Qt::AltModifier;
  if (m.shift) out |= Qt::ShiftModifier;
  return out;
}
}  // namespace

void TestWindow::mouse_down(Point p, MouseButton b, Modifiers m) {
  settle();
  QPointF at(p.x, p.y);
  // On a press, Qt counts the button just pressed among those held; on a release it no longer
  // does, hence NoButton in mouse_up().
  QMouseEvent ev(QEvent::MouseButtonPress, at, at, qt_button(b), qt_button(b), qt_mods(m));
  QCoreApplication::sendEvent(w_.impl().surface.get(), &ev);
  settle();
}

void TestWindow::mouse_up(Point p, MouseButton b, Modifiers m) {
  settle();
  QPointF at(p.x, p.y);
  QMouseEvent ev(QEvent::MouseButtonRelease, at, at, qt_button(b), Qt::NoButton, qt_mods(m));
  QCoreApplication::sendEvent(w_.impl().surface.get(), &ev);
  settle();
}

// A value in held makes this a move with that button down, as in a drag. The event's own button
// stays NoButton, since a move changes none.
void TestWindow::mouse_move(Point p, std::optional<MouseButton> held) {
  settle();
  QPointF at(p.x, p.y);
  Qt::MouseButtons buttons =
      held ? Qt::MouseButtons(qt_button(*held)) : Qt::MouseButtons(Qt::NoButton);
  QMouseEvent ev(QEvent::MouseMove, at, at, Qt::NoButton, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(w_.impl().surface.get(), &ev);
  settle();
}

void TestWindow::leave() {
  settle();
  QEvent ev(QEvent::Leave);
  QCoreApplication::sendEvent(w_.impl().surface.get(), &ev);
  settle();
}

// Moves there first, as a real pointer would, so that the window knows where the pointer is before
// the press. The modifiers go with the press and the release only.
void TestWindow::click(Point p, MouseButton b, Modifiers m) {
  mouse_move(p);
  mouse_down(p, b, m);
  mouse_up(p, b, m);
}

void TestWindow::click(const ElementId& id, MouseButton b, Modifiers m) {
  auto info = find(id);
  if (!info) return;
  // Aims at the middle of the part that shows: a row spanning 0 to 100 of which 0 to 40 shows is
  // clicked at 20, not at 50, which is clipped away.
  click(info->visible.empty() ? info->bounds.center() : info->visible.center(), b, m);
}

void TestWindow::hover(const ElementId& id) {
  auto info = find(id);
  if (info) mouse_move(info->visible.center());
}

// From 0 to 100 in 4 steps the moves go to 25, 50, 75 and 100 with the left button held, and the
// release comes at b. With 0 steps the release follows the press without a move.
void TestWindow::drag(Point a, Point b, int steps) {
  mouse_move(a);
  mouse_down(a);
  for (int i = 1; i <= steps; ++i) {
    float t = float(i) / float(steps);
    mouse_move({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}, MouseButton::Left);
  }
  mouse_up(b);
}

void TestWindow::scroll(Point at, Point delta, bool precise, Modifiers m) {
  settle();
  QPointF pos(at.x, at.y);
  QPoint pixel = precise ? QPoint(int(delta.x), int(delta.y)) : QPoint();
  QPoint angle = precise ? QPoint() : QPoint(int(delta.x * 40), int(delta.y * 40));
  // A precise event fills in both values, so a handler that looks only at the angle still sees
  // movement.
  if (precise) angle = pixel;
  QWheelEvent ev(pos, pos, pixel, angle, Qt::NoButton, qt_mods(m), Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w_.impl().surface.get(), &ev);
  settle();
}

namespace {
// The caller owns the result.
QMimeData* file_urls(const std::vector<std::string>& paths) {
  auto* m = new QMimeData();
  QList<QUrl> urls;
  for (const auto& p : paths) urls.append(QUrl::fromLocalFile(QString::fromStdString(p)));
  m->setUrls(urls);
  return m;
}
}  // namespace

// Shows the window a drag that enters and then moves over the element, without a drop. The events
// hold only a pointer to the mime data, so it has to outlive both of them.
void TestWindow::drag_files_over(const ElementId& id, const std::vector<std::string>& paths) {
  auto info = find(id);
  if (!info) return;
  QPointF at(info->visible.center().x, info->visible.center().y);
  std::unique_ptr<QMimeData> mime(file_urls(paths));
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime.get(), Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w_.impl().surface.get(), &enter);
  QDragMoveEvent move(at.toPoint(), Qt::CopyAction, mime.get(), Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w_.impl().surface.get(), &move);
  settle();
}

void TestWindow::drop_files(const ElementId& id, const std::vector<std::string>& paths) {
  drag_files_over(id, paths);
  // Looked up again because the layout may have changed while the files were held over the
  // element.
  auto info = find(id);
  if (!info) return;
  QPointF at(info->visible.center().x, info->visible.center().y);
  std::unique_ptr<QMimeData> mime(file_urls(paths));
  QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w_.impl().surface.get(), &drop);
  settle();
}

void TestWindow::resize(Size s) {
  w_.resize(s);
  settle();
}

std::optional<Prompt> TestWindow::open_prompt() {
  settle();
  if (w_.impl().prompts.empty()) return std::nullopt;
  return w_.impl().prompts.front().prompt;
}

// An answer is an index, clicked on the "prompt-answer" element with that number; when there is
// none, nothing is clicked. No answer at all presses escape.
void TestWindow::answer_prompt(std::optional<std::size_t> answer) {
  if (answer)
    click(ElementId("prompt-answer", std::int64_t(*answer)));
  else
    press("escape");
  settle();
}

// Puts the same pixels in both deltas and marks the event with its place in a gesture. A phase
// without a case here goes out as NoScrollPhase.
void TestWindow::scroll_phase(Point at, Point pixels, ScrollPhase phase) {
  settle();
  QPointF pos(at.x, at.y);
  QPoint px(int(pixels.x), int(pixels.y));
  Qt::ScrollPhase qp = phase == ScrollPhase::Began      ? Qt::ScrollBegin
                       : phase == ScrollPhase::Changed  ? Qt::ScrollUpdate
                       : phase == ScrollPhase::Ended    ? Qt::ScrollEnd
                       : phase == ScrollPhase::Momentum ? Qt::ScrollMomentum
                                                        : Qt::NoScrollPhase;
  QWheelEvent ev(pos, pos, px, px, Qt::NoButton, Qt::NoModifier, qp, false);
  QCoreApplication::sendEvent(w_.impl().surface.get(), &ev);
  settle();
}

// The scale is written straight into the window's state, so refresh() has to follow for a new
// frame to take it up.
void TestWindow::set_scale(float scale) {
  w_.impl().test_scale = scale;
  w_.refresh();
  settle();
}

std::vector<Bounds> TestWindow::last_damage() {
  settle();
  return w_.impl().frame ? w_.impl().frame->damage_rects : std::vector<Bounds>{};
}

// Empties the list as it returns it, so a call reports only what was added since the one before.
// Call it once ahead of the action under test to clear out earlier entries.
std::vector<std::uint64_t> TestWindow::take_rendered_views() {
  settle();
  return std::exchange(w_.impl().rendered_views, {});
}

// Gives the share of pixels in test_backing that differ from the picture of render_image(), from 0
// to 1. Pictures of different sizes cannot be paired and count as a full mismatch.
double TestWindow::kept_painting_mismatch() {
  settle();
  QImage kept = w_.impl().test_backing.convertToFormat(QImage::Format_ARGB32);
  QImage whole = w_.impl().render_image().convertToFormat(QImage::Format_ARGB32);
  if (kept.size() != whole.size()) return 1;
  long bad = 0;
  for (int y = 0; y < kept.height(); ++y) {
    auto* a = reinterpret_cast<const QRgb*>(kept.constScanLine(y));
    auto* b = reinterpret_cast<const QRgb*>(whole.constScanLine(y));
    for (int x = 0; x < kept.width(); ++x) {
      int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                        std::abs(qBlue(a[x]) - qBlue(b[x]))});
      // Differences of up to 8 levels in a channel are let through, and alpha is not compared.
      if (d > 8) ++bad;
    }
  }
  // For 100 by 50 pixels, 50 bad ones give 0.01. The lower bound of 1 avoids dividing by zero for
  // an empty picture.
  return double(bad) / double(std::max(1LL, (long long)kept.width() * kept.height()));
}

bool TestWindow::screenshot(const std::string& png_path) {
  settle();
  return w_.save_png(png_path);
}

// Compares the window with a stored picture, pixel by pixel. A missing golden, another size or too
// many differing pixels fails and saves the picture taken beside the golden; the last case saves a
// diff picture as well.
GoldenResult compare_golden(Window& w, const std::string& golden_png, int tolerance,
                            double max_bad_fraction) {
  w.app().run_until_idle();
  QImage actual = w.impl().render_image().convertToFormat(QImage::Format_ARGB32);
  const char* update = std::getenv("UI_UPDATE_GOLDEN");
  // With UI_UPDATE_GOLDEN=1 nothing is compared: the golden is overwritten and the result passes,
  // so such a run proves nothing about the window.
  if (update && std::string(update) == "1") {
    std::filesystem::create_directories(std::filesystem::path(golden_png).parent_path());
    actual.save(QString::fromStdString(golden_png), "PNG");
    return {true, "golden rewritten"};
  }
  QImage golden(QString::fromStdString(golden_png));
  // Cuts off the four characters of ".png", so "menu.png" leads to "menu.actual.png" and
  // "menu.diff.png".
  std::string base = golden_png.substr(0, golden_png.size() - 4);
  if (golden.isNull()) {
    actual.save(QString::fromStdString(base + ".actual.png"), "PNG");
    return {false, "no golden at " + golden_png + " (UI_UPDATE_GOLDEN=1 writes it)"};
  }
  // PNG files load in various pixel formats; both pictures must be 32-bit ARGB before their lines
  // are read as QRgb.
  golden = golden.convertToFormat(QImage::Format_ARGB32);
  if (golden.size() != actual.size()) {
    actual.save(QString::fromStdString(base + ".actual.png"), "PNG");
    return {false, "size differs"};
  }
  QImage diff(actual.size(), QImage::Format_ARGB32);
  diff.fill(Qt::white);
  long bad = 0;
  int worst = 0;
  // Where the differing pixels lie tells a reader of a log which part of
  // the window changed without the pictures at hand.
  QRect where;
  for (int y = 0; y < actual.height(); ++y) {
    auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
    auto* g = reinterpret_cast<const QRgb*>(golden.constScanLine(y));
    auto* d = reinterpret_cast<QRgb*>(diff.scanLine(y));
    for (int x = 0; x < actual.width(); ++x) {
      int delta =
          std::max({std::abs(qRed(a[x]) - qRed(g[x])), std::abs(qGreen(a[x]) - qGreen(g[x])),
                    std::abs(qBlue(a[x]) - qBlue(g[x])), std::abs(qAlpha(a[x]) - qAlpha(g[x]))});
      worst = std::max(worst, delta);
      // Here alpha counts too. The largest difference of the four channels decides: with a
      // tolerance of 2, red off by 3 marks the pixel even if the rest match.
      if (delta > tolerance) {
        ++bad;
        d[x] = qRgb(255, 0, 0);
        where |= QRect(x, y, 1, 1);
      }
    }
  }
  double fraction =
      double(bad) / double(std::max(1LL, (long long)actual.width() * actual.height()));
  // A share equal to the limit still passes: 20 differing pixels of 200 by 100 are 0.001, which a
  // limit of 0.001 lets through.
  if (fraction > max_bad_fraction) {
    actual.save(QString::fromStdString(base + ".actual.png"), "PNG");
    diff.save(QString::fromStdString(base + ".diff.png"), "PNG");
    return {false,
            std::to_string(bad) + " pixels differ by more than " + std::to_string(tolerance) +
                " (worst " + std::to_string(worst) + ") within x " + std::to_string(where.left()) +
                ".." + std::to_string(where.right()) + ", y " + std::to_string(where.top()) + ".." +
                std::to_string(where.bottom()) + "; the picture taken is " + base + ".actual.png"};
  }
  return {true, "ok"};
}

}  // namespace tarv::ui::testing

// fontconfig keeps the patterns Qt's font fallback asks for until the
// process ends; that is its cache, not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
