// screen-shot: saves the whole screen of the current X display as a PNG,
// for pictures of the real desktop window (for example under xvfb-run).
//   screen-shot FILE.png
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: screen-shot FILE.png\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "screen-shot: cannot grab the screen into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
