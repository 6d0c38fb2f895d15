// Prompts and pickers on Linux: prompts are the layer's own element in the
// active window (Qt's message box only when no window is open); pickers
// are the desktop portal's file chooser where a portal runs, else Qt's file
// dialog (in Chinese), shown window-modal-free so several can be open at
// once. The only QtWidgets use.

#include <QCoreApplication>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <QWindow>

#include "app_impl.hpp"
#include "portal_file_chooser.hpp"
#include "surface.hpp"

namespace tarv::ui {

namespace {

class QtDialogs final : public Dialogs {
 public:
  explicit QtDialogs(App::Impl& app) : app_(app) {}

  void prompt(const Prompt& p, std::function<void(std::optional<std::size_t>)> done) override {
    Window* target = nullptr;
    for (auto& w : app_.windows)
      if (!target || w->is_active()) target = w.get();
    if (target) {
      target->prompt(p, std::move(done));
      return;
    }
    auto* box = new QMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(p.level == PromptLevel::Critical  ? QMessageBox::Critical
                 : p.level == PromptLevel::Warning ? QMessageBox::Warning
                                                   : QMessageBox::Information);
    box->setText(QString::fromStdString(p.message));
    box->setInformativeText(QString::fromStdString(p.detail));
    std::vector<QAbstractButton*> buttons;
    for (const auto& a : p.answers)
      buttons.push_back(box->addButton(QString::fromStdString(a), QMessageBox::ActionRole));
    auto answered = std::make_shared<bool>(false);
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [buttons, done, answered](QAbstractButton* b) {
                       for (std::size_t i = 0; i < buttons.size(); ++i)
                         if (buttons[i] == b) {
                           *answered = true;
                           done(i);
                           return;
                         }
                     });
    QObject::connect(box, &QDialog::finished, box, [done, answered](int) {
      if (!*answered) done(std::nullopt);
    });
    box->open();
  }

  void pick_paths(const PathPrompt& p,
                  std::function<void(std::optional<std::vector<std::string>>)> done) override {
    // Qt's own dialog only when no portal takes the request.
    auto fallback = [this, p, done] { qt_pick_paths(p, done); };
    if (!PortalFileChooser::pick(QDBusConnection::sessionBus(), p, done, fallback)) fallback();
  }

 private:
  // The window the dialog belongs to: a window manager keeps the dialog
  // above it instead of behind it.
  QWindow* owner() const {
    Window* target = nullptr;
    for (auto& w : app_.windows)
      if (!target || w->is_active()) target = w.get();
    return target ? target->impl().surface.get() : nullptr;
  }

  void qt_pick_paths(const PathPrompt& p,
                     std::function<void(std::optional<std::vector<std::string>>)> done) {
    auto* dlg = new QFileDialog(nullptr, QString(), QString::fromStdString(p.start_directory));
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    if (QWindow* above = owner()) {
      dlg->winId();  // makes the dialog's platform window
      if (dlg->windowHandle()) dlg->windowHandle()->setTransientParent(above);
    }
    if (p.directories && !p.files) {
      dlg->setFileMode(QFileDialog::Directory);
      dlg->setOption(QFileDialog::ShowDirsOnly);
    } else {
      dlg->setFileMode(p.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (!p.prompt.empty()) dlg->setLabelText(QFileDialog::Accept, QString::fromStdString(p.prompt));
    QObject::connect(dlg, &QDialog::finished, dlg, [dlg, done](int result) {
      if (result != QDialog::Accepted) {
        done(std::nullopt);
        return;
      }
      std::vector<std::string> out;
      for (const auto& f : dlg->selectedFiles()) out.push_back(f.toStdString());
      done(std::move(out));
    });
    dlg->open();
  }

  App::Impl& app_;
};

}  // namespace

bool install_qt_translations() {
  auto* app = QCoreApplication::instance();
  if (!app) return false;
  // Owned by the application object: it lives as long as Qt's texts do.
  auto* texts = new QTranslator(app);
  if (!texts->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                   QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete texts;
    return false;
  }
  return QCoreApplication::installTranslator(texts);
}

std::unique_ptr<Dialogs> make_qt_dialogs(App::Impl& app) {
  return std::make_unique<QtDialogs>(app);
}

}  // namespace tarv::ui
