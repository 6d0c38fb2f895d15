// Prompts and pickers on Linux: prompts are the layer's own element in the
// active window (Qt's message box only when no window is open); pickers
// are Qt's file dialog, shown window-modal-free so several can be open at
// once. The only QtWidgets use.

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "app_impl.hpp"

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
    auto* dlg = new QFileDialog(nullptr, QString(), QString::fromStdString(p.start_directory));
    dlg->setAttribute(Qt::WA_DeleteOnClose);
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

 private:
  App::Impl& app_;
};

}  // namespace

std::unique_ptr<Dialogs> make_qt_dialogs(App::Impl& app) {
  return std::make_unique<QtDialogs>(app);
}

}  // namespace tarv::ui
