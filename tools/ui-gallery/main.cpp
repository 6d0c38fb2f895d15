// ui-gallery: every capability of the UI layer on one scrollable page.
//   ui-gallery                    a real window
//   ui-gallery --screenshot F.png  offscreen, saves the page and exits
//   ui-gallery --dark              the dark appearance, whatever the desktop says
//   ui-gallery --markdown          the Markdown preview page instead

#include <cstdio>
#include <cstring>
#include <string>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <optional>

#include "gallery.hpp"
#ifdef GALLERY_MARKDOWN
#include "markdown_page.hpp"
#endif
#include "tarv/ui/testing.hpp"

int main(int argc, char** argv) {
  std::string shot;
  bool dark = false, markdown = false;
  for (int i = 1; i < argc; ++i) {
    if (i + 1 < argc && std::strcmp(argv[i], "--screenshot") == 0) shot = argv[i + 1];
    if (std::strcmp(argv[i], "--dark") == 0) dark = true;
    if (std::strcmp(argv[i], "--markdown") == 0) markdown = true;
  }
#ifndef GALLERY_MARKDOWN
  if (markdown) {
    std::fprintf(stderr, "ui-gallery: built without the Markdown preview\n");
    return 1;
  }
#endif
  if (!shot.empty()) {
    tarv::ui::testing::TestApp t;
    gallery::install(t.app());
    if (dark) t->set_appearance(tarv::ui::Appearance::Dark);
#ifdef GALLERY_MARKDOWN
    if (markdown) {
      auto page = gallery::make_markdown_page(t.app());
      auto w = t.open({900, 1000}, page);
      // The picture decodes off the UI thread: give it a moment.
      (void)t->run_until([] { return false; }, tarv::ui::Millis(500));
      t.run_until_idle();
      if (!w.screenshot(shot)) {
        std::fprintf(stderr, "ui-gallery: cannot write %s\n", shot.c_str());
        return 1;
      }
      return 0;
    }
#endif
    auto g = gallery::make(t.app());
    auto w = t.open({900, 1000}, g);
    if (!w.screenshot(shot)) {
      std::fprintf(stderr, "ui-gallery: cannot write %s\n", shot.c_str());
      return 1;
    }
    return 0;
  }
  std::optional<tarv::ui::Timer> shot_timer, poke_timer;
  return tarv::ui::App::run(
      argc, argv, [&shot_timer, &poke_timer, dark, markdown](tarv::ui::App& app) {
        if (dark) app.set_appearance(tarv::ui::Appearance::Dark);
        gallery::install(app);
#ifdef GALLERY_MARKDOWN
        if (markdown) {
          tarv::ui::WindowOptions o;
          o.title = "Markdown 预览";
          o.app_id = "tarv-ui-gallery";
          o.bounds = tarv::ui::Bounds{40, 40, 900, 1000};
          app.open_window(o, gallery::make_markdown_page(app));
          return;
        }
#endif
        auto g = gallery::make(app);
        tarv::ui::WindowOptions o;
        o.title = "界面层示例";
        o.app_id = "tarv-ui-gallery";
        o.bounds = tarv::ui::Bounds{40, 40, 900, 1000};
        auto& w = app.open_window(o, g);
        // A screenshot of the screen as the display server shows it, for
        // checking the real window by eye (e.g. under xvfb-run).
        if (const char* path = std::getenv("UI_GALLERY_SHOT")) {
          // Click the first button and hover a group row through the window
          // system's event path, so the picture shows repaints after input.
          poke_timer.emplace(app.executor(), tarv::ui::Millis(700), [&w] {
            QWindow* qw = QGuiApplication::topLevelWindows().value(0);
            auto button = w.find(tarv::ui::ElementId("button", 0));
            auto row = w.find("labeled");
            if (!qw || !button || !row) return;
            auto at = [](tarv::ui::Point p) { return QPointF(p.x, p.y); };
            QPointF b = at(button->bounds.center()), r = at(row->bounds.center());
            QMouseEvent press(QEvent::MouseButtonPress, b, qw->mapToGlobal(b), Qt::LeftButton,
                              Qt::LeftButton, {});
            QMouseEvent release(QEvent::MouseButtonRelease, b, qw->mapToGlobal(b), Qt::LeftButton,
                                Qt::NoButton, {});
            QMouseEvent move(QEvent::MouseMove, r, qw->mapToGlobal(r), Qt::NoButton, Qt::NoButton,
                             {});
            QCoreApplication::sendEvent(qw, &press);
            QCoreApplication::sendEvent(qw, &release);
            QCoreApplication::sendEvent(qw, &move);
          });
          shot_timer.emplace(
              app.executor(), tarv::ui::Millis(1500), [path = std::string(path), &app] {
                QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
                if (!shot.save(QString::fromStdString(path), "PNG"))
                  std::fprintf(stderr, "ui-gallery: cannot write %s\n", path.c_str());
                app.quit();
              });
        }
      });
}
